#include "extraction.h"

namespace pkunzip {

std::optional<ChildResult> RunUnzip(const Extraction& extraction, const std::vector<std::string>& arguments) {
  const ChildResult unzip = RunChild(arguments, extraction.archive == "/dev/fd/3" ? extraction.archive_fd : -1);
  if (!unzip.started) {
    extraction.messages << "pkunzip: " << unzip.error << '\n';
    return std::nullopt;
  }
  if (unzip.signal != 0) extraction.messages << "pkunzip: unzip ended by signal " << unzip.signal << '\n';
  return unzip;
}

}  // namespace pkunzip
