#include "run_limits.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace pkunzip {
namespace {

ZipMember Sized(std::uint64_t size) {
  ZipMember member;
  member.size = size;
  return member;
}

TEST(TakeWithinLimits, StopsAtTheFirstMemberThatWouldPassALimit) {
  const std::vector<ZipMember> members = {Sized(40), Sized(50), Sized(10), Sized(1)};
  std::vector<const ZipMember*> selected;
  for (const ZipMember& member : members) selected.push_back(&member);
  struct Case {
    Limits limits;
    std::size_t taken;
    LimitReached limit;
  };
  const Case cases[] = {
      {{100, 10}, 3, LimitReached::kBytes},  // exactly at the limit is within it
      {{101, 4}, 4, LimitReached::kNone},
      {{100, 2}, 2, LimitReached::kMembers},
      {{89, 10}, 1, LimitReached::kBytes},   // the third would fit, but the order holds
      {{39, 10}, 0, LimitReached::kBytes},
      {{90, 10}, 2, LimitReached::kBytes},
  };
  for (const Case& c : cases) {
    const Taken taken = TakeWithinLimits(selected, c.limits);
    EXPECT_EQ(taken.members.size(), c.taken) << c.limits.max_bytes << "/" << c.limits.max_members;
    EXPECT_EQ(taken.limit, c.limit) << c.limits.max_bytes << "/" << c.limits.max_members;
  }
}

TEST(LimitsFromEnvironment, DefaultsAndWholeNumbersOnly) {
  unsetenv("PKUNZIP_MAX_BYTES");
  unsetenv("PKUNZIP_MAX_MEMBERS");
  std::string error;
  std::optional<Limits> limits = LimitsFromEnvironment(error);
  ASSERT_TRUE(limits.has_value());
  EXPECT_EQ(limits->max_bytes, 256u << 20);
  EXPECT_EQ(limits->max_members, 10000u);
  setenv("PKUNZIP_MAX_BYTES", "4096", 1);
  setenv("PKUNZIP_MAX_MEMBERS", "3", 1);
  limits = LimitsFromEnvironment(error);
  ASSERT_TRUE(limits.has_value());
  EXPECT_EQ(limits->max_bytes, 4096u);
  EXPECT_EQ(limits->max_members, 3u);
  for (const char* bad : {"", "0", "12k", " 5", "-1", "99999999999999999999999"}) {
    setenv("PKUNZIP_MAX_MEMBERS", bad, 1);
    EXPECT_FALSE(LimitsFromEnvironment(error).has_value()) << bad;
    EXPECT_NE(error.find("PKUNZIP_MAX_MEMBERS must be a whole number above 0"), std::string::npos) << error;
  }
  unsetenv("PKUNZIP_MAX_BYTES");
  unsetenv("PKUNZIP_MAX_MEMBERS");
}

}  // namespace
}  // namespace pkunzip
