// Arbitrary packs.dat files: the loader fills at most 100 slots, clamps
// every length to its capacity, and a partial record ends the program with
// I/O error 100 and nothing else.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console.h"
#include "headless_backend.h"
#include "pack_list_file.h"
#include "program.h"
#include "scratch_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& path = fuzz_support::WriteScratchFile("packs", ".dat", data, size);
  console::Reset();
  console::InstallBackend(&console::Headless());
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
