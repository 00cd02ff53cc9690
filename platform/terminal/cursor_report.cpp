#include "cursor_report.h"

#include "csi.h"

namespace terminal {
namespace {

// Reads the digits at `at`; false when there are none or too many to be a row.
bool ReadNumber(const std::string& bytes, std::size_t& at, int& value) {
  const std::size_t start = at;
  value = 0;
  while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9' && at - start < 5) {
    value = value * 10 + (bytes[at] - '0');
    ++at;
  }
  return at > start;
}

}  // namespace

std::optional<CursorReport> TakeCursorReport(std::string& bytes) {
  for (std::size_t start = bytes.find(csi::kIntroducer); start != std::string::npos;
       start = bytes.find(csi::kIntroducer, start + 1)) {
    std::size_t at = start + csi::kIntroducer.size();
    CursorReport report{};
    if (!ReadNumber(bytes, at, report.row) || at >= bytes.size() || bytes[at] != ';') continue;
    ++at;
    if (!ReadNumber(bytes, at, report.column) || at >= bytes.size() || bytes[at] != 'R') continue;
    if (report.row < 1 || report.column < 1) continue;
    bytes.erase(start, at + 1 - start);
    return report;
  }
  return std::nullopt;
}

}  // namespace terminal
