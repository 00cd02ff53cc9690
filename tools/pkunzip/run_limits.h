// The limits of one run of pkunzip.exe, so that a hostile pack (a zip bomb,
// a hundred thousand members) cannot fill the disk or the directory. The
// defaults are far above any art pack; the environment may change them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zip_directory.h"

namespace pkunzip {

struct Limits {
  std::uint64_t max_bytes = std::uint64_t{256} << 20;  // written in one run: PKUNZIP_MAX_BYTES
  std::uint64_t max_members = 10000;                   // taken in one run: PKUNZIP_MAX_MEMBERS
};

// The defaults, with PKUNZIP_MAX_BYTES and PKUNZIP_MAX_MEMBERS where set (a
// whole number above 0). nullopt with a one-line reason for any other value.
std::optional<Limits> LimitsFromEnvironment(std::string& error);

enum class LimitReached { kNone, kBytes, kMembers };

struct Taken {
  std::vector<const ZipMember*> members;  // the first of the selected that fit
  LimitReached limit = LimitReached::kNone;
};

// The selected members, in the archive's order, up to the member limit and
// as long as the sizes the archive gives add up to no more than the byte
// limit.
Taken TakeWithinLimits(const std::vector<const ZipMember*>& selected, const Limits& limits);

// The one line that says which limit stopped the run, and how many of the
// selected members did not arrive because of it.
std::string LimitMessage(LimitReached limit, const Limits& limits, std::size_t not_extracted);

}  // namespace pkunzip
