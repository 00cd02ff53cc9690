#include "door_startup.h"

#include <charconv>
#include <cstdlib>
#include <optional>
#include <string>

#include "ansi_emulator.h"
#include "console.h"
#include "door_console.h"
#include "door_log.h"
#include "door_state.h"
#include "extraction_directory.h"
#include "pack_list.h"
#include "pack_menu.h"
#include "port_facts.h"
#include "sauce.h"
#include "session_limits.h"
#include "startup_checks.h"
#include "sysop_log.h"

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

}  // namespace

bool ParametersUsable(int argc) { return argc >= 4; }

std::int16_t ParameterToInt16(std::string_view text) { return ParameterToInt<std::int16_t>(text); }
std::int32_t ParameterToInt32(std::string_view text) { return ParameterToInt<std::int32_t>(text); }

namespace {

std::optional<int> MinutesLeft() {
  if (Port < 0) return std::nullopt;
  return fossil::FactsOfPort(Port).session.minutes_left;
}

std::optional<int> IdleMinutes() {
  std::string problem;
  const std::optional<int> minutes = IdleMinutesFromSetting(std::getenv(kIdleVariable), problem);
  if (!problem.empty()) sysop_log::Write(problem);
  return minutes;
}

}  // namespace

int DoorMain(int argc, char** argv) {
  AnsiInit();
  ClearSauce();
  Door.paging = 1;
  if (!ParametersUsable(argc)) {
    console::Write(kUsageText);
    return 0;
  }
  SetPort(ParameterToInt16(argv[1]));
  SetBaudRate(ParameterToInt32(argv[2]));
  // A driver that does not answer is not acted upon; the log says what the
  // end then means.
  if (!InitDriver()) NoteEndReason(1, "no connection to the caller: the port's setting could not be used");
  LogPortProblems(argv[1]);
  // Removed on every way out, as the stack unwinds.
  std::optional<ExtractionDirectory> extraction_directory;
  if (TemporaryDirectoryUsable(argv[3])) {
    Door.temp_directory = std::string_view(argv[3]);
    extraction_directory.emplace();
  }
  LoadPackList();
  LogStartupProblems();
  const SessionLimits limits(MinutesLeft(), IdleMinutes());
  EndOfStartUp();
  try {
    PackMenu();
  } catch (const SessionLimitReached&) {
    // Out of the menu as by the caller's Esc: the same way out from here on.
    SayLimitReached();
  }
  DeinitDriver();
  return 0;
}
