#include "unzip_command.h"

#include <gtest/gtest.h>

namespace pkunzip {
namespace {

TEST(UnzipArguments, QuietNoQuestionsAndNoOptionsHiddenInNames) {
  EXPECT_EQ(UnzipArguments("/packs/QBX.ZIP", "/tmp/door/.stage", {"*.ans", "-x.ans"}, {"*.exe", "-old*"}),
            (std::vector<std::string>{"unzip", "-qq", "-o", "-C", "-P", "", "-d", "/tmp/door/.stage",
                                      "/packs/QBX.ZIP", "*.ans", "[-]x.ans", "-x", "*.exe", "[-]old*"}));
  EXPECT_EQ(UnzipArguments("/dev/fd/3", "/tmp/door", {"TEST.ANS", "-DASH-.ANS"}, {}, false),
            (std::vector<std::string>{"unzip", "-qq", "-o", "-P", "", "-d", "/tmp/door", "/dev/fd/3", "TEST.ANS",
                                      "[-]DASH-.ANS"}));
}

}  // namespace
}  // namespace pkunzip
