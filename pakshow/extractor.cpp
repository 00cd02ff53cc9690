#include "extractor.h"

#include <algorithm>
#include <string_view>

#include "child_process.h"
#include "console.h"
#include "door_console.h"
#include "fossil_driver.h"
#include "program.h"
#include "sysop_log.h"

namespace {

// A name that begins with '-' would be read as an option; "./" before it
// names the same file and keeps it a name.
std::string NameWord(const String255& name) {
  std::string word = name.Str();
  if (!word.empty() && word.front() == '-') word.insert(0, "./");
  return word;
}

// What pkunzip.exe says beyond this is counted, not logged: a hostile pack
// must not fill the sysop's log.
constexpr std::size_t kMostLoggedLines = 20;

// What pkunzip.exe printed, a log line for each of its lines, and its exit
// code when it failed: the caller would only see an empty list.
void LogExtractorReport(platform::ChildOutcome outcome, const platform::ChildReport& report) {
  const std::string who = std::string(kExtractorProgram) + ": ";
  if (outcome == platform::ChildOutcome::kNotStarted) {
    sysop_log::Write(who + "could not be started");
    return;
  }
  std::size_t logged = 0;
  std::size_t read = 0;
  std::string_view rest = report.output;
  while (!rest.empty() && logged < kMostLoggedLines) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    ++read;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    sysop_log::Write(who + std::string(line));
    ++logged;
  }
  const bool unended_line = !report.output.empty() && report.output.back() != '\n';
  const std::size_t said = report.lines + (unended_line ? 1 : 0);
  if (said > read) sysop_log::Write(who + "and " + std::to_string(said - read) + " more lines, not logged");
  if (report.exit_code != 0) sysop_log::Write(who + "exit code " + std::to_string(report.exit_code));
}

}  // namespace

std::vector<std::string> ExtractorArguments(const String255& archive, const String255& target_directory) {
  return {"-x*.exe", "-x*.gif", "-x*.pcx", "-x*.jpg", "-x*.bin", "-o",
          NameWord(archive), NameWord(target_directory), "*.ans"};
}

void RunExtractor(const String255& archive, const String255& target_directory) {
  // The caller sees the message sent before this at once, not after the child.
  FlushToCaller();
  console::Flush();
  platform::ChildReport report;
  const platform::ChildOutcome outcome =
      platform::RunChildShowingOutput(kExtractorProgram, ExtractorArguments(archive, target_directory),
                                      &fossil::CallerHungUp, &report);
  // A caller who hung up meanwhile ends the door now, as at any other moment;
  // the extractor has been ended already.
  if (outcome == platform::ChildOutcome::kCallerHungUp && !CarrierDetected()) platform::Exit(1);
  LogExtractorReport(outcome, report);
}
