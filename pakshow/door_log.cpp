#include "door_log.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "door_console.h"
#include "door_startup.h"
#include "log_destination.h"
#include "port_facts.h"
#include "sysop_log.h"

namespace {

// The caller's connection, where the FOSSIL setting of this port names one
// the door inherits.
void KeepOutOfCallersLine(std::int16_t fossil_port, sysop_log::KeepOut& keep_out) {
  if (fossil_port < 0) return;
  const fossil::PortFacts& facts = fossil::FactsOfPort(fossil_port);
  keep_out.caller_descriptors = facts.caller_descriptors;
  keep_out.caller_device = facts.caller_device;
}

}  // namespace

void StartDoorLog(int argc, char** argv, platform::ScreenChoice screen) {
  const std::int16_t com_port = argc >= 2 ? ParameterToInt16(argv[1]) : 0;
  sysop_log::KeepOut keep_out;
  keep_out.screen = screen;
  KeepOutOfCallersLine(FossilPort(com_port), keep_out);
  const sysop_log::Destination destination = sysop_log::ChooseDestination(std::getenv(kLogVariable), keep_out);
  sysop_log::Start("pakshow", "COM" + std::to_string(com_port), destination.descriptor, destination.owned);
  if (!destination.problem.empty()) sysop_log::Write(destination.problem);
  std::string start = "start";
  for (int i = 1; i < argc; ++i) start += std::string(" ") + argv[i];
  sysop_log::Write(start);
}

std::string_view ExitReason(int exit_code) {
  switch (exit_code) {
    case 0: return "normal end";
    case 1: return "carrier lost";
    case 255: return "Ctrl+Break";
    default: return "I/O error";
  }
}

void LogDoorEnd(int exit_code, std::string_view reason) {
  sysop_log::Write("end: exit code " + std::to_string(exit_code) + ", " + std::string(reason));
  sysop_log::Stop();
}

void LogDoorEndBySignal(int signal_number) {
  sysop_log::Write("end: ended by signal " + std::to_string(signal_number) + " (" + sigabbrev_np(signal_number) + ")");
  sysop_log::Stop();
}
