// Spawn with the probe as the child: what it is given, and how a start that
// fails is reported.
#include "spawn_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace platform {
namespace {

constexpr char kVariable[] = "QBX_SPAWN_PROBE";

// The probe's report, one "name value" entry a line.
struct Report {
  std::vector<std::pair<std::string, std::string>> lines;
  std::vector<std::string> All(const std::string& name) const {
    std::vector<std::string> values;
    for (const auto& [key, value] : lines)
      if (key == name) values.push_back(value);
    return values;
  }
  std::string One(const std::string& name) const {
    const auto values = All(name);
    return values.size() == 1 ? values.front() : std::string("(").append(std::to_string(values.size())) + " values)";
  }
  // Descriptor number -> "device:inode".
  std::string Descriptor(int number) const {
    for (const std::string& entry : All("fd")) {
      std::istringstream words(entry);
      int fd = -1;
      std::string id;
      if (words >> fd >> id && fd == number) return id;
    }
    return "(closed)";
  }
  std::vector<int> Descriptors() const {
    std::vector<int> numbers;
    for (const std::string& entry : All("fd")) numbers.push_back(std::stoi(entry));
    return numbers;
  }
};

std::string IdOf(int fd) {
  struct stat info {};
  fstat(fd, &info);
  return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

// Runs the probe as `request` says, its standard output to us.
Report Probe(SpawnRequest request) {
  int out[2];
  EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
  request.argv = {SPAWN_PROBE, kVariable};
  request.output = out[1];
  const pid_t pid = Spawn(request);
  close(out[1]);
  EXPECT_GT(pid, 0) << std::strerror(errno);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  int status = -1;
  if (pid > 0) waitpid(pid, &status, 0);
  EXPECT_EQ(ExitCodeOf(status), 0);
  Report report;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t space = line.find(' ');
    report.lines.emplace_back(line.substr(0, space), line.substr(space + 1));
  }
  return report;
}

TEST(SpawnTest, TheChildHasTheStandardDescriptorsAndOnlyThosePassedUnlessItInheritsAll) {
  const int null_device = open("/dev/null", O_RDONLY | O_CLOEXEC);
  int stray[2];  // without close-on-exec
  ASSERT_EQ(pipe(stray), 0);
  const int other = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int passed = stray[1];

  SpawnRequest closing;
  closing.input = kNullDevice;
  closing.pass = {{passed, 7}};
  const Report given = Probe(closing);
  EXPECT_EQ(given.Descriptors(), (std::vector<int>{0, 1, 2, 7}));
  EXPECT_EQ(given.Descriptor(0), IdOf(null_device));
  EXPECT_EQ(given.Descriptor(7), IdOf(passed));

  SpawnRequest inheriting;
  inheriting.inherit_open_descriptors = true;
  const Report all = Probe(inheriting);
  EXPECT_EQ(all.Descriptor(stray[0]), IdOf(stray[0]));
  EXPECT_EQ(all.Descriptor(other), "(closed)") << "close-on-exec still holds";

  // Each one's number is the other's: neither may be overwritten first.
  SpawnRequest swapped;
  swapped.pass = {{other, passed}, {passed, other}};
  const Report swap = Probe(swapped);
  EXPECT_EQ(swap.Descriptor(passed), IdOf(other));
  EXPECT_EQ(swap.Descriptor(other), IdOf(passed));

  for (const int fd : {null_device, stray[0], stray[1], other}) close(fd);
}

TEST(SpawnTest, TheChildStartsInItsDirectoryWithItsEnvironment) {
  const std::string directory = std::filesystem::canonical(std::filesystem::temp_directory_path()).string();
  setenv(kVariable, "ours", 1);
  SpawnRequest plain;
  EXPECT_EQ(Probe(plain).One("env"), "ours");
  EXPECT_EQ(Probe(plain).One("cwd"), std::filesystem::current_path().string());

  SpawnRequest request;
  request.directory = directory;
  request.environment = EnvironmentWith(kVariable, "given");
  EXPECT_EQ(std::count_if(request.environment->begin(), request.environment->end(),
                          [](const std::string& e) { return e.starts_with(std::string(kVariable) + "="); }),
            1);
  const Report report = Probe(request);
  EXPECT_EQ(report.One("cwd"), directory);
  EXPECT_EQ(report.One("env"), "given");

  UnsetVariable(*request.environment, kVariable);
  EXPECT_EQ(Probe(request).One("env"), "(unset)");
  unsetenv(kVariable);
}

TEST(SpawnTest, TheChildStaysInOurGroupOrLeadsAGroupOrASessionOfItsOwn) {
  const struct {
    const char* name;
    ChildGroup group;
    bool leads_group;
    bool leads_session;
  } cases[] = {
      {"ours", ChildGroup::kOurs, false, false},
      {"own group", ChildGroup::kOwnGroup, true, false},
      {"own session", ChildGroup::kOwnSession, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SpawnRequest request;
    request.group = c.group;
    const Report report = Probe(request);
    const std::string pid = report.One("pid");
    EXPECT_EQ(report.One("pgid"), c.leads_group ? pid : std::to_string(getpgrp()));
    EXPECT_EQ(report.One("sid"), c.leads_session ? pid : std::to_string(getsid(0)));
  }
}

void Handler(int) {}

TEST(SpawnTest, IgnoredSignalsStayIgnoredUnlessNamedAndNoHandlerOrBlockIsPassedOn) {
  struct sigaction ignore {}, handle {}, saved_usr1 {}, saved_usr2 {}, saved_term {};
  ignore.sa_handler = SIG_IGN;
  handle.sa_handler = Handler;
  sigaction(SIGUSR1, &ignore, &saved_usr1);
  sigaction(SIGUSR2, &ignore, &saved_usr2);
  sigaction(SIGTERM, &handle, &saved_term);
  sigset_t hangup, previous;
  sigemptyset(&hangup);
  sigaddset(&hangup, SIGHUP);
  sigprocmask(SIG_BLOCK, &hangup, &previous);

  SpawnRequest request;
  request.default_even_if_ignored = {SIGUSR2};
  const Report report = Probe(request);
  const std::vector<std::string> ignored = report.All("ignored");
  const auto has = [&](int s) { return std::find(ignored.begin(), ignored.end(), std::to_string(s)) != ignored.end(); };
  EXPECT_TRUE(has(SIGUSR1));
  EXPECT_FALSE(has(SIGUSR2));
  EXPECT_FALSE(has(SIGTERM));
  EXPECT_EQ(report.All("blocked"), std::vector<std::string>{});

  sigprocmask(SIG_SETMASK, &previous, nullptr);
  sigaction(SIGUSR1, &saved_usr1, nullptr);
  sigaction(SIGUSR2, &saved_usr2, nullptr);
  sigaction(SIGTERM, &saved_term, nullptr);
}

TEST(SpawnTest, AStartThatFailsIsMinusOneWithErrnoAndItsChildIsAlreadyReaped) {
  const struct {
    const char* name;
    std::vector<std::string> argv;
    bool search_path;
    std::string directory;
  } cases[] = {
      {"no such program", {"/nonexistent/program"}, false, ""},
      {"not in PATH", {"qbx-no-such-program"}, true, ""},
      {"no such directory", {SPAWN_PROBE}, false, "/nonexistent/directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SpawnRequest request;
    request.argv = c.argv;
    request.search_path = c.search_path;
    request.directory = c.directory;
    pid_t child = -1;
    request.after_fork = [&child](pid_t pid) { child = pid; };
    errno = 0;
    EXPECT_EQ(Spawn(request), -1);
    EXPECT_EQ(errno, ENOENT);
    ASSERT_GT(child, 0);
    EXPECT_EQ(waitpid(child, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
  }
}

TEST(SpawnTest, AForkedBodyEndsWithWhatItReturns) {
  const pid_t pid = ForkRunning([] { return 42; });
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_EQ(ExitCodeOf(status), 42);
}

}  // namespace
}  // namespace platform
