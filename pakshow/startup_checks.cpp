#include "startup_checks.h"

#include <algorithm>
#include <cstdlib>

#include "backdrop.h"
#include "console.h"
#include "console_backend.h"
#include "counted_string.h"
#include "door_console.h"
#include "door_log.h"
#include "door_startup.h"
#include "environment_driver.h"
#include "extraction_directory.h"
#include "extractor.h"
#include "file_check.h"
#include "pack_list.h"
#include "pack_list_file.h"
#include "sysop_log.h"

namespace {

constexpr const char* kUnzip = "unzip";
// What the C library's search takes without a PATH.
constexpr const char* kDefaultPath = "/bin:/usr/bin";

void LogProblem(const std::string& what, const std::string& problem) {
  if (!problem.empty()) sysop_log::Write(what + ": " + problem);
}

// Optionally signed decimal digits, as a COM port is meant to be given.
bool IsDecimal(std::string_view text) {
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsZero(std::string_view text) {
  return IsDecimal(text) && text.find_first_not_of("+-0") == std::string_view::npos;
}

}  // namespace

void LogStartupProblems() {
  LogProblem(kBackgroundScreen, platform::ReadWriteProblem(kBackgroundScreen));
  LogProblem(kPackListFileName, platform::ReadWriteProblem(kPackListFileName));
  for (std::size_t slot = 0; slot < Packs.size(); ++slot) {
    const PackEntry& pack = Packs[slot];
    if (pack.description.Empty()) continue;
    LogProblem("pack " + std::to_string(slot + 1) + " archive " + pack.path.Str(),
               platform::ReadWriteProblem(pack.path.View()));
  }
  LogProblem(kExtractorProgram, platform::ExecuteProblem(kExtractorProgram));
  LogProblem(std::string(kUnzip) + ", which " + kExtractorProgram + " runs", UnzipProblem(std::getenv("PATH")));
}

void LogPortProblems(std::string_view com_parameter) {
  const std::string text(com_parameter);
  const std::int16_t com_port = ParameterToInt16(com_parameter);
  constexpr int kLastPort = fossil::EnvironmentDriver::kPortCount;
  const std::string range = " out of range (COM1 to COM" + std::to_string(kLastPort) + ")";
  if (!IsDecimal(com_parameter)) {
    sysop_log::Write("COM port " + text + ": not a number; local mode, without a caller");
  } else if (com_port == 0 && !IsZero(com_parameter)) {
    sysop_log::Write("COM port " + text + range + "; local mode, without a caller");
  } else if (com_port > kLastPort) {
    sysop_log::Write("COM port " + text + range + "; no connection to a caller");
    NoteEndReason(1, "no connection to the caller: COM port" + range);
  }
  if (Port < 0 && !console::CurrentBackend().WaitForInput(0)) {
    sysop_log::Write("local mode without a terminal: no keyboard, so the door ends at its first wait for a key");
    NoteEndReason(255, "no keyboard in local mode: no terminal");
  }
}

bool TemporaryDirectoryUsable(std::string_view directory) {
  if (directory.empty()) {
    sysop_log::Write("temporary directory: an empty parameter, which would be the root directory; "
                     "no pack can be extracted");
    return false;
  }
  if (directory.size() > String255::kCapacity) {
    // As a name too long for the extraction directory is said.
    sysop_log::Write("temporary directory " + std::string(directory) + ": longer than " +
                     std::to_string(kLongestTemporaryDirectory) + " characters; no pack can be extracted");
    return false;
  }
  return true;
}

std::string UnzipProblem(const char* path_variable) {
  const std::string path = path_variable ? path_variable : kDefaultPath;
  for (std::size_t start = 0;;) {
    const std::size_t colon = std::min(path.find(':', start), path.size());
    const std::string directory = colon == start ? "." : path.substr(start, colon - start);
    if (platform::ExecuteProblem(directory + "/" + kUnzip).empty()) return {};
    if (colon == path.size()) break;
    start = colon + 1;
  }
  return "not found in " + (path_variable ? "PATH=" + path : "/bin:/usr/bin (no PATH)") +
         "; every pack's list stays empty";
}
