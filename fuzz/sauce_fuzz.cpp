// Arbitrary files through the SAUCE reader: it never ends the program and
// never reads or writes outside its buffers.
#include <cstddef>
#include <cstdint>
#include <string>

#include "sauce.h"
#include "scratch_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& path = fuzz_support::WriteScratchFile("sauce", ".ans", data, size);
  ReadSauce(CountedString<255>(path));
  return 0;
}
