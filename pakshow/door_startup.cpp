#include "door_startup.h"

#include <charconv>

#include "ansi_emulator.h"
#include "console.h"
#include "door_console.h"
#include "door_state.h"
#include "extraction_directory.h"
#include "pack_list.h"
#include "pack_menu.h"
#include "sauce.h"
#include "startup_checks.h"

namespace {

template <typename Int>
Int ParameterToInt(std::string_view text) {
  // from_chars takes a leading '-' but no '+'.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return 0;
  }
  Int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

// An empty directory name would name the root directory, and one longer
// than the door can hold would be cut to another directory, where the door
// would make its extraction directory; neither is taken.
bool UsableTempDirectory(std::string_view dir) { return !dir.empty() && dir.size() <= String255::kCapacity; }

}  // namespace

bool ParametersUsable(int argc, char** argv) { return argc >= 4 && UsableTempDirectory(argv[3]); }

std::int16_t ParameterToInt16(std::string_view text) { return ParameterToInt<std::int16_t>(text); }
std::int32_t ParameterToInt32(std::string_view text) { return ParameterToInt<std::int32_t>(text); }

int DoorMain(int argc, char** argv) {
  AnsiInit();
  ClearSauce();
  Door.paging = 1;
  if (!ParametersUsable(argc, argv)) {
    console::Write(kUsageText);
    return 0;
  }
  SetPort(ParameterToInt16(argv[1]));
  SetBaudRate(ParameterToInt32(argv[2]));
  InitDriver();  // a driver that does not answer is not acted upon
  Door.temp_directory = std::string_view(argv[3]);
  const ExtractionDirectory extraction_directory;  // removed on every way out, as the stack unwinds
  LoadPackList();
  LogStartupProblems();
  PackMenu();
  DeinitDriver();
  return 0;
}
