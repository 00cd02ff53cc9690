#include "child_runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace pkunzip {
namespace {

TEST(RunChild, ReportsExitCodesAndProgramsThatCannotRun) {
  ChildResult result = RunChild({"sh", "-c", "exit 7"});
  EXPECT_TRUE(result.started);
  EXPECT_EQ(result.exit_code, 7);
  result = RunChild({"sh", "-c", "kill -TERM $$"});
  EXPECT_TRUE(result.started);
  EXPECT_EQ(result.signal, 15);
  result = RunChild({"qbx-no-such-program"});
  EXPECT_FALSE(result.started);
  EXPECT_NE(result.error.find("cannot run qbx-no-such-program"), std::string::npos) << result.error;
}

TEST(RunChild, GivesTheChildNullInputAndOnlyTheDescriptorAskedFor) {
  EXPECT_EQ(RunChild({"sh", "-c", "test \"$(readlink /proc/self/fd/0)\" = /dev/null"}).exit_code, 0);
  const int kept = open("/dev/null", O_RDONLY);    // no O_CLOEXEC: would leak without the closing
  const int other = open("/dev/null", O_RDONLY);
  ASSERT_GE(kept, 0);
  ASSERT_GE(other, 4);
  const std::string script = "test -e /proc/$$/fd/3 && ! test -e /proc/$$/fd/" + std::to_string(other);
  EXPECT_EQ(RunChild({"sh", "-c", script}, ChildOptions{.keep_fd = kept}).exit_code, 0);
  EXPECT_EQ(RunChild({"sh", "-c", "! test -e /proc/$$/fd/" + std::to_string(other)}).exit_code, 0);
  close(kept);
  close(other);
}

}  // namespace
}  // namespace pkunzip
