#include "extractor.h"

#include "child_process.h"
#include "console.h"
#include "door_console.h"

std::vector<std::string> ExtractorArguments(const String255& archive, const String255& target_directory) {
  return {"-x*.exe", "-x*.gif", "-x*.pcx", "-x*.jpg", "-x*.bin", "-o",
          archive.Str(), target_directory.Str(), "*.ans"};
}

void RunExtractor(const String255& archive, const String255& target_directory) {
  // The caller sees the message sent before this at once, not after the child.
  FlushToCaller();
  console::Flush();
  platform::RunChildShowingOutput(kExtractorProgram, ExtractorArguments(archive, target_directory));
}
