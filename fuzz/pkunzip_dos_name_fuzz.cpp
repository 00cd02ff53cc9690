// Arbitrary member names through the DOS name mapping: every name given is
// upper case 8.3 of DOS characters, fits the door's 12-character field, and
// no two are the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dos_name.h"

namespace {

bool IsDosCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || (c != '\0' && std::strchr("!#$%&'()-@^_`{}~", c));
}

bool IsDosName(const std::string& name) {
  const std::size_t dot = name.find('.');
  const std::string stem = name.substr(0, dot);
  const std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
  if (stem.empty() || stem.size() > 8 || extension.size() > 3) return false;
  if (dot != std::string::npos && extension.empty()) return false;
  for (char c : stem + extension) {
    if (!IsDosCharacter(c)) return false;
  }
  return true;
}

}  // namespace

// Input: file names separated by '/' or NUL, as no file name holds either.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 8192) return 0;
  std::vector<std::string> names(1);
  for (std::size_t i = 0; i < size && names.size() <= 300; ++i) {
    if (data[i] == 0 || data[i] == '/') {
      names.emplace_back();
    } else {
      names.back() += static_cast<char>(data[i]);
    }
  }
  const std::vector<std::optional<std::string>> dos = pkunzip::AssignDosNames(names);
  if (dos.size() != names.size()) std::abort();
  std::set<std::string> seen;
  for (std::size_t i = 0; i < dos.size(); ++i) {
    // The quick look agrees with the whole mapping, and with this file's own rules.
    const pkunzip::ShortName whole = pkunzip::ShortNameOf(names[i]);
    const bool kept = whole.exact && names[i] == (whole.extension.empty() ? whole.stem : whole.stem + "." + whole.extension);
    if (pkunzip::IsDosName(names[i]) != kept || pkunzip::IsDosName(names[i]) != IsDosName(names[i])) std::abort();
    // With fewer than 10 million names a free "~N" is always there.
    if (!dos[i] || !IsDosName(*dos[i]) || dos[i]->size() > 12) std::abort();
    if (!seen.insert(*dos[i]).second) std::abort();
    // A name that already was 8.3 keeps it unless an earlier name took it.
    const pkunzip::ShortName short_name = pkunzip::ShortNameOf(names[i]);
    if (short_name.exact && IsDosName(*dos[i]) && dos[i]->find('~') == std::string::npos) {
      std::string expected = short_name.stem;
      if (!short_name.extension.empty()) expected += "." + short_name.extension;
      if (*dos[i] != expected) std::abort();
    }
  }
  return 0;
}
