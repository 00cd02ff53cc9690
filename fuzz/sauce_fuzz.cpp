// Arbitrary files through the SAUCE reader: it never ends the program and
// never reads or writes outside its buffers.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sauce.h"

namespace {

// One file per fuzzing process, removed when it ends.
const std::string& TemporaryFile(const std::string& path) {
  static const std::string kept = path;
  std::atexit([] { std::remove(kept.c_str()); });
  return kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = TemporaryFile("/tmp/qbx-sauce-fuzz-" + std::to_string(::getpid()) + ".ans");
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
  ReadSauce(CountedString<255>(path));
  return 0;
}
