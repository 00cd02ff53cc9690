// Member name matching as unzip -C does it: '*' any run of characters (also
// across '/'), '?' one character, "[...]" a set or range ("[!...]" or "[^...]"
// its complement), '\' takes the next character literally; letters match
// without regard to case.
#pragma once

#include <string_view>
#include <vector>
#include <string>

namespace pkunzip {

bool MatchesSpec(std::string_view spec, std::string_view name);

// True when the name matches one of the specs (or specs is empty) and none of
// the exclusions.
bool IsSelected(std::string_view name, const std::vector<std::string>& specs,
                const std::vector<std::string>& exclusions);

}  // namespace pkunzip
