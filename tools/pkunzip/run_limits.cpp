#include "run_limits.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace pkunzip {
namespace {

constexpr const char* kBytesVariable = "PKUNZIP_MAX_BYTES";
constexpr const char* kMembersVariable = "PKUNZIP_MAX_MEMBERS";

bool ReadLimit(const char* variable, std::uint64_t& value, std::string& error) {
  const char* text = std::getenv(variable);
  if (text == nullptr) return true;
  const char* end = text + std::strlen(text);
  std::uint64_t parsed = 0;
  const auto [stop, failure] = std::from_chars(text, end, parsed);
  if (failure != std::errc() || stop != end || parsed == 0) {
    error = std::string(variable) + " must be a whole number above 0, not \"" + text + "\"";
    return false;
  }
  value = parsed;
  return true;
}

}  // namespace

std::optional<Limits> LimitsFromEnvironment(std::string& error) {
  Limits limits;
  if (!ReadLimit(kBytesVariable, limits.max_bytes, error) || !ReadLimit(kMembersVariable, limits.max_members, error)) {
    return std::nullopt;
  }
  return limits;
}

Taken TakeWithinLimits(const std::vector<const ZipMember*>& selected, const Limits& limits) {
  Taken taken;
  taken.members.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(selected.size(), limits.max_members)));
  std::uint64_t bytes = 0;
  for (const ZipMember* member : selected) {
    if (taken.members.size() >= limits.max_members) {
      taken.limit = LimitReached::kMembers;
      break;
    }
    if (member->size > limits.max_bytes - bytes) {
      taken.limit = LimitReached::kBytes;
      break;
    }
    bytes += member->size;
    taken.members.push_back(member);
  }
  return taken;
}

std::string LimitMessage(LimitReached limit, const Limits& limits, std::size_t not_extracted) {
  std::string line = "pkunzip: limit reached: ";
  if (limit == LimitReached::kBytes) {
    line += "at most " + std::to_string(limits.max_bytes) + " bytes are written in one run (" + kBytesVariable + ")";
  } else {
    line += "at most " + std::to_string(limits.max_members) + (limits.max_members == 1 ? " member is" : " members are") +
            " taken in one run (" + kMembersVariable + ")";
  }
  line += "; " + std::to_string(not_extracted) + (not_extracted == 1 ? " member" : " members") + " not extracted\n";
  return line;
}

}  // namespace pkunzip
