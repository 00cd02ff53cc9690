// Each man page against its program: every option in the program's own usage
// text, every environment variable its sources read and every option of a
// FOSSIL_COM<n> setting the door's port parser takes must be on the page.
// Nothing here lists an option by hand: a new option needs only its line on
// the page.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "installed_door.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;
using install_testing::RunKeepingOutput;

const fs::path kSource = QBX_SOURCE_DIR;

struct Page {
  const char* program;
  std::vector<std::string> usage_arguments;  // what prints the usage text; none: the program has no options
  std::vector<const char*> source_dirs;      // whose sources the program's environment is read in
};

const Page kPages[] = {
    {"doorhost", {"--help"}, {"tools/doorhost"}},
    {"pkunzip.exe", {"--no-such-option"}, {"tools/pkunzip"}},
    {"pakshow", {}, {"pakshow", "platform"}},
    {"packedit", {}, {"packedit", "platform/terminal"}},
    {"applyform", {}, {"applyform", "platform/terminal"}},
};

// The options of a usage text: the words starting with "-" on its "usage:"
// lines and the first word of each indented line that starts with "-".
std::set<std::string> UsageOptions(const std::string& usage) {
  std::set<std::string> options;
  const std::regex word(R"((?:^|[\s\[])(--?[a-z][a-z0-9-]*))", std::regex::icase);
  std::istringstream lines(usage);
  bool in_synopsis = false;
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_search(line, std::regex("^usage:", std::regex::icase))) in_synopsis = true;
    if (line.find_first_not_of(' ') == std::string::npos) in_synopsis = false;
    std::smatch found;
    if (in_synopsis) {
      for (auto it = std::sregex_iterator(line.begin(), line.end(), word); it != std::sregex_iterator(); ++it) {
        options.insert((*it)[1]);
      }
    } else if (std::regex_search(line, found, std::regex(R"(^\s+(--?[a-z][a-z0-9-]*))", std::regex::icase))) {
      options.insert(found[1]);
    }
  }
  return options;
}

// The program's own sources in `dirs`, tests and benchmarks left out.
std::string Sources(const std::vector<const char*>& dirs) {
  std::string text;
  for (const char* dir : dirs) {
    for (auto it = fs::recursive_directory_iterator(kSource / dir); it != fs::recursive_directory_iterator(); ++it) {
      const std::string name = it->path().filename().string();
      if (it->is_directory() && (name == "tests" || name == "benchmarks")) {
        it.disable_recursion_pending();
      } else if (it->is_regular_file() && (it->path().extension() == ".cpp" || it->path().extension() == ".h")) {
        text += test_files::ReadWhole(it->path());
      }
    }
  }
  return text;
}

// Environment variables: what getenv is given as a literal, and every literal
// shaped like a variable's name (PAKSHOW_LOG), however it reaches getenv. A
// name ending in digits is one of a numbered family (FOSSIL_COM1).
std::set<std::string> EnvironmentVariables(const std::string& sources) {
  std::set<std::string> names;
  for (const char* pattern : {R"re(getenv\(\s*"([A-Z][A-Z0-9_]*)"\s*\))re", R"re("([A-Z][A-Z0-9]*(?:_[A-Z0-9]+)+)")re"}) {
    const std::regex name(pattern);
    for (auto it = std::sregex_iterator(sources.begin(), sources.end(), name); it != std::sregex_iterator(); ++it) {
      names.insert(std::regex_replace((*it)[1].str(), std::regex("[0-9]+$"), ""));
    }
  }
  return names;
}

bool PageHas(const std::string& page, const std::string& pattern) {
  return std::regex_search(page, std::regex(pattern, std::regex::multiline));
}

std::string Escaped(const std::string& text) { return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)"); }

std::string ManPage(const std::string& program) { return test_files::ReadWhole(kSource / "man" / (program + ".1")); }

void PrintTo(const Page& page, std::ostream* out) { *out << page.program; }

class ManPageTest : public ::testing::TestWithParam<Page> {};

TEST_P(ManPageTest, ListsEveryOptionOfTheUsageText) {
  const Page& page = GetParam();
  if (page.usage_arguments.empty()) {
    const std::string text = ManPage(page.program);
    EXPECT_FALSE(PageHas(text, R"(^\.It Fl )")) << page.program << " takes no options, its page lists some";
    return;
  }
  std::vector<std::string> command = {std::string(QBX_BIN_DIR "/") + page.program};
  command.insert(command.end(), page.usage_arguments.begin(), page.usage_arguments.end());
  const std::string usage = RunKeepingOutput(command).output;
  const std::set<std::string> options = UsageOptions(usage);
  ASSERT_FALSE(options.empty()) << "no options in the usage text:\n" << usage;
  const std::string text = ManPage(page.program);
  for (const std::string& option : options) {
    // mdoc writes --port as "Fl -port" and -o as "Fl o".
    EXPECT_TRUE(PageHas(text, R"(^\.It Fl )" + Escaped(option.substr(1)) + R"((\s|$))"))
        << option << " is missing from man/" << page.program << ".1 (no \".It Fl " << option.substr(1) << "\")";
  }
}

TEST_P(ManPageTest, NamesEveryEnvironmentVariableTheProgramReads) {
  const Page& page = GetParam();
  const std::set<std::string> names = EnvironmentVariables(Sources(page.source_dirs));
  const std::string text = ManPage(page.program);
  for (const std::string& name : names) {
    EXPECT_TRUE(PageHas(text, R"(\bEv )" + name + R"([0-9]*\b)")) << name << " is missing from man/" << page.program << ".1";
  }
}

INSTANTIATE_TEST_SUITE_P(EachProgram, ManPageTest, ::testing::ValuesIn(kPages),
                         [](const ::testing::TestParamInfo<Page>& info) {
                           return std::regex_replace(info.param.program, std::regex("[^A-Za-z0-9]"), "_");
                         });

// The options after a comma in FOSSIL_COM<n>, as the door's port parser tests them.
TEST(ManPage, PakshowNamesEveryOptionOfAPortSetting) {
  const std::string parser = test_files::ReadWhole(kSource / "platform/fossil/port_config.cpp");
  const std::regex option(R"re(option == "([a-z0-9]+)")re");
  std::set<std::string> options;
  for (auto it = std::sregex_iterator(parser.begin(), parser.end(), option); it != std::sregex_iterator(); ++it) {
    options.insert((*it)[1]);
  }
  ASSERT_FALSE(options.empty()) << "the port parser no longer tests options as option == \"...\": mend this test";
  const std::string text = ManPage("pakshow");
  for (const std::string& name : options) {
    EXPECT_TRUE(PageHas(text, R"(Li ,)" + name + R"(\b)")) << "," << name << " is missing from man/pakshow.1";
  }
}

}  // namespace
