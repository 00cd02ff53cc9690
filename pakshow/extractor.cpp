#include "extractor.h"

#include "child_process.h"
#include "console.h"
#include "door_console.h"
#include "fossil_driver.h"
#include "program.h"

namespace {

// A name that begins with '-' would be read as an option; "./" before it
// names the same file and keeps it a name.
std::string NameWord(const String255& name) {
  std::string word = name.Str();
  if (!word.empty() && word.front() == '-') word.insert(0, "./");
  return word;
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
  const platform::ChildOutcome outcome =
      platform::RunChildShowingOutput(kExtractorProgram, ExtractorArguments(archive, target_directory), &fossil::CallerHungUp);
  // A caller who hung up meanwhile ends the door now, as at any other moment;
  // the extractor has been ended already.
  if (outcome == platform::ChildOutcome::kCallerHungUp && !CarrierDetected()) platform::Exit(1);
}
