// Arbitrary packs.dat files: the loader fills at most 100 slots, clamps
// every length to its capacity, and a partial record ends the program with
// I/O error 100 and nothing else.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console.h"
#include "pack_list_file.h"
#include "program.h"

namespace {

// One file per fuzzing process, removed when it ends.
const std::string& TemporaryFile(const std::string& path) {
  static const std::string kept = path;
  std::atexit([] { std::remove(kept.c_str()); });
  return kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = TemporaryFile("/tmp/qbx-packs-fuzz-" + std::to_string(::getpid()) + ".dat");
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
  console::Reset();
  static PackList list;
  try {
    ReadPackList(list, path);
    if (size % sizeof(PackEntry) != 0 && size < 100 * sizeof(PackEntry)) std::abort();
  } catch (const platform::ProgramExit& exit) {
    if (exit.code != 100 || size % sizeof(PackEntry) == 0) std::abort();
  }
  for (const PackEntry& entry : list) {
    if (entry.description.View().size() > 60 || entry.path.View().size() > 255) std::abort();
  }
  return 0;
}
