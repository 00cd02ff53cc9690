// For the targets whose input is a file: each input is written whole to one
// file per fuzzing process, removed when the process ends.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz_support {

inline const std::string& RemovedAtExit(const std::string& path) {
  static const std::string kept = path;
  std::atexit([] { std::remove(kept.c_str()); });
  return kept;
}

// Writes the input to /tmp/qbx-<name>-fuzz-<pid><extension> and returns that path.
inline const std::string& WriteScratchFile(const std::string& name, const std::string& extension,
                                           const std::uint8_t* data, std::size_t size) {
  static const std::string& path =
      RemovedAtExit("/tmp/qbx-" + name + "-fuzz-" + std::to_string(::getpid()) + extension);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
  return path;
}

}  // namespace fuzz_support
