#include "door_log.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "door_console.h"
#include "door_startup.h"
#include "log_destination.h"
#include "port_facts.h"
#include "sysop_log.h"

namespace {

struct DoorLogState {
  // Neither a log file nor standard error took the lines.
  bool goes_nowhere = false;
  // Decided at the start: once the caller's port is open, a caller on
  // standard I/O has /dev/null there, and the descriptors no longer tell.
  bool standard_error_outside_callers_line = false;
  bool in_start_up = false;
  std::vector<std::string> start_up_lines;
  std::vector<std::pair<int, std::string>> end_reasons;
};
DoorLogState state;

const fossil::PortFacts* FactsFor(std::int16_t fossil_port) {
  return fossil_port < 0 ? nullptr : &fossil::FactsOfPort(fossil_port);
}

std::string StartLine(int argc, char** argv, const fossil::PortFacts* facts) {
  std::string start = "start";
  for (int i = 1; i < argc; ++i) start += std::string(" ") + argv[i];
  if (facts && !facts->session.user_handle.empty()) start += ", caller " + facts->session.user_handle;
  if (facts && facts->session.minutes_left) {
    start += ", " + std::to_string(*facts->session.minutes_left) + " minutes left";
  }
  return start;
}

// "node 3 pid 4242": the drop file's node when it names one, else the COM port.
std::string SessionName(std::int16_t com_port, std::optional<int> drop_file_node, int pid) {
  return "node " + std::to_string(drop_file_node.value_or(com_port)) + " pid " + std::to_string(pid);
}

}  // namespace

void StartDoorLog(int argc, char** argv, platform::ScreenChoice screen) {
  state = DoorLogState{};
  const std::int16_t com_port = argc >= 2 ? ParameterToInt16(argv[1]) : 0;
  const fossil::PortFacts* facts = FactsFor(FossilPort(com_port));
  sysop_log::KeepOut keep_out;
  keep_out.screen = screen;
  if (facts) {
    keep_out.caller_descriptors = facts->caller_descriptors;
    keep_out.caller_device = facts->caller_device;
  }
  const sysop_log::Destination destination = sysop_log::ChooseDestination(std::getenv(kLogVariable), keep_out);
  state.goes_nowhere = destination.descriptor < 0;
  state.standard_error_outside_callers_line = sysop_log::OutsideCallersLine(STDERR_FILENO, keep_out);
  const std::optional<int> node = facts ? facts->session.node : std::nullopt;
  sysop_log::Start("pakshow", SessionName(com_port, node, ::getpid()), destination.descriptor, destination.owned);
  sysop_log::Write(StartLine(argc, argv, facts));
  state.in_start_up = true;
  sysop_log::KeepLines();
  if (!destination.problem.empty()) sysop_log::Write(destination.problem);
}

void EndOfStartUp() {
  if (!state.in_start_up) return;
  state.in_start_up = false;
  state.start_up_lines = sysop_log::TakeKept();
}

void NoteEndReason(int exit_code, std::string reason) {
  for (auto& [code, noted] : state.end_reasons) {
    if (code == exit_code) {
      noted = std::move(reason);
      return;
    }
  }
  state.end_reasons.emplace_back(exit_code, std::move(reason));
}

std::string ExitReason(int exit_code) {
  for (const auto& [code, reason] : state.end_reasons)
    if (code == exit_code) return reason;
  switch (exit_code) {
    case 0: return "normal end";
    case 1: return "carrier lost";
    case 255: return "Ctrl+Break";
    default: return "I/O error";
  }
}

namespace {

// The end line is written; where the log went nowhere the sysop still hears
// of the start-up's problems, now that the terminal is the shell's again.
void EndWith(const std::string& line) {
  EndOfStartUp();
  sysop_log::KeepLines();
  sysop_log::Write(line);
  std::vector<std::string> said = std::move(state.start_up_lines);
  if (!said.empty() && state.goes_nowhere && state.standard_error_outside_callers_line) {
    for (std::string& end : sysop_log::TakeKept()) said.push_back(std::move(end));
    sysop_log::WriteKept(STDERR_FILENO, said);
  }
  sysop_log::Stop();
  state = DoorLogState{};
}

}  // namespace

void LogDoorEnd(int exit_code, std::string_view reason) {
  EndWith("end: exit code " + std::to_string(exit_code) + ", " + std::string(reason));
}

void LogDoorEndBySignal(int signal_number) {
  EndWith("end: ended by signal " + std::to_string(signal_number) + " (" + sigabbrev_np(signal_number) + ")");
}
