#include "startup_checks.h"

#include <string>

#include "extractor.h"
#include "file_check.h"
#include "pack_list.h"
#include "pack_list_file.h"
#include "backdrop.h"
#include "sysop_log.h"

namespace {

void LogProblem(const std::string& what, const std::string& problem) {
  if (!problem.empty()) sysop_log::Write(what + ": " + problem);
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
}
