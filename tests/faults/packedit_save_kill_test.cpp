// packedit, or its process group, killed with SIGKILL at random moments of a
// save: packs.dat is always the old list or the new one, whole, never a
// mixture or a cut file, whether the save goes to a new file beside the list
// or, where the directory may not be written, into the list itself. What a
// killed save left beside the list is gone after the next start. A disk that
// is full leaves the old list and the runtime error.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "door_records.h"
#include "proof_support.h"
#include "spawn_process.h"
#include "test_child.h"
#include "test_files.h"
#include "tmux_pane.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const fs::path kPackedit = fs::path(QBX_BIN_DIR) / "packedit";
constexpr uid_t kNobody = 65534;

// The 100 records of a list whose slots `filled` hold a pack, the others
// empty records; shortened to the last filled slot.
std::string OldList(const std::vector<int>& filled) {
  std::vector<std::string> records(100, std::string(317, '\0'));
  int last = 0;
  for (const int slot : filled) {
    records[slot] = door_testing::PackRecord("old pack " + std::to_string(slot),
                                             "/srv/bbs/packs/OLD" + std::to_string(slot) + ".ZIP");
    last = slot;
  }
  std::string list;
  for (int slot = 0; slot <= last; ++slot) list += records[slot];
  return list;
}

std::vector<int> AllSlots() {
  std::vector<int> slots;
  for (int slot = 0; slot < 100; ++slot) slots.push_back(slot);
  return slots;
}

// Enter edits the selected slot with a new description and path; the path
// leads nowhere, so the warning waits for a key, and the save key saves.
const std::string kEditKeys = "\rnew description\r/srv/bbs/packs/NEW.ZIP\r";
const std::string kToSlot99(99, 'P');
// Enter on slot 99, its description "old pack 99" taken away, its path kept.
const std::string kEmptySlot99Keys = kToSlot99 + "\r" + std::string(11, '\b') + "\r\r";
const std::string kSaveKey = "\x1B";

struct Scenario {
  const char* name;
  bool in_place;  // the directory may not be written: the list is written in place
  std::string old_list;
  std::string keys;  // before the save key
  int rounds_per_size;
};

// The user packedit runs as: where the directory may not be written, as the
// superuser, nobody, who owns the list.
void BecomeNobody() {
  // Raw system calls: this runs between vfork and exec.
  ::syscall(SYS_setgroups, 0, nullptr);
  ::syscall(SYS_setresgid, kNobody, kNobody, kNobody);
  ::syscall(SYS_setresuid, kNobody, kNobody, kNobody);
}

// packs.dat in `dir` holding `list`; for an in-place save, the directory
// closed to the user packedit runs as, the list open to it.
void PrepareDirectory(const fs::path& dir, const std::string& list, bool in_place) {
  proof::WriteWhole(dir / "packs.dat", list);
  if (!in_place) return;
  if (::geteuid() == 0) {
    ::chmod(dir.c_str(), 0755);
    ASSERT_EQ(::chown((dir / "packs.dat").c_str(), kNobody, kNobody), 0);
  } else {
    ::chmod(dir.c_str(), 0555);
  }
}

// packedit in `dir` on the headless console, its keys on a pipe.
struct Packedit {
  pid_t pid = -1;
  int keys = -1;
};

// In a process group of its own with `own_group`, so that the kill can end
// the whole group.
Packedit StartPackedit(const fs::path& dir, const std::string& keys_before_save, bool in_place,
                       bool own_group = false) {
  int keys[2];
  if (::pipe2(keys, O_CLOEXEC) != 0) return {};
  platform::SpawnRequest request;
  request.argv = {kPackedit};
  request.directory = dir.string();
  request.input = keys[0];
  request.output = platform::kNullDevice;
  request.error = platform::kNullDevice;
  request.inherit_open_descriptors = true;
  if (own_group) request.group = platform::ChildGroup::kOwnGroup;
  if (in_place && ::geteuid() == 0) request.in_child = BecomeNobody;
  const pid_t pid = platform::Spawn(request);
  ::close(keys[0]);
  (void)!::write(keys[1], keys_before_save.data(), keys_before_save.size());
  return {pid, keys[1]};
}

// Gives the key that saves, once the edit is surely done.
Clock::time_point Save(const Packedit& packedit) {
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const auto now = Clock::now();
  (void)!::write(packedit.keys, kSaveKey.data(), kSaveKey.size());
  ::close(packedit.keys);
  return now;
}

int WaitFor(pid_t pid) {
  if (pid <= 0) return 127 << 8;  // as a shell reports a program it cannot start
  return test_child::WaitOrKill(pid, std::chrono::seconds(60)).status;
}

// packs.dat once no save is writing it any more: an in-place save's writer
// holds it locked and outlives a kill of packedit by the moment it needs.
std::string ReadWhenWritten(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  proof::WaitUntil([fd] { return ::flock(fd, LOCK_SH | LOCK_NB) == 0; }, std::chrono::seconds(10));
  std::string bytes;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return bytes;
}

ino_t InodeOf(const fs::path& file) {
  struct stat st {};
  ::stat(file.c_str(), &st);
  return st.st_ino;
}

const std::vector<Scenario>& Scenarios() {
  static const std::vector<Scenario> scenarios = {
      {"beside the list, slot 0 changed", false, OldList(AllSlots()), kEditKeys, 5},
      {"in place, slot 0 changed", true, OldList(AllSlots()), kEditKeys, 2},
      {"in place, 1 record to 100", true, OldList({0}), kToSlot99 + kEditKeys, 2},
      {"in place, 100 records to 1", true, OldList({0, 99}), kEmptySlot99Keys, 2},
  };
  return scenarios;
}

TEST(PackeditSaveKillTest, PacksDatIsAlwaysTheOldListOrTheNewOneWhole) {
  if (!fs::exists(kPackedit)) GTEST_SKIP() << "packedit is not built at " << kPackedit;
  std::mt19937 random = proof::SeededGenerator();
  for (const Scenario& scenario : Scenarios()) {
    SCOPED_TRACE(scenario.name);
    const std::string& old_list = scenario.old_list;

    // One save to the end: the new list, and how long a save takes.
    std::string new_list;
    Clock::duration save{};
    {
      test_files::ScratchDirectory dir("qbx-save-");
      ASSERT_NO_FATAL_FAILURE(PrepareDirectory(dir.Path(), old_list, scenario.in_place));
      const ino_t before = InodeOf(dir.Path() / "packs.dat");
      const Packedit packedit = StartPackedit(dir.Path(), scenario.keys, scenario.in_place);
      const auto start = Save(packedit);
      const int status = WaitFor(packedit.pid);
      save = Clock::now() - start;
      ::chmod(dir.Path().c_str(), 0755);
      ASSERT_TRUE(platform::ExitCodeOf(status) == 0) << "status " << status;
      new_list = test_files::ReadWhole(dir.Path() / "packs.dat");
      ASSERT_NE(new_list, old_list);
      ASSERT_EQ(InodeOf(dir.Path() / "packs.dat") == before, scenario.in_place)
          << "in place the list keeps its file; beside it, a new file takes its place";
    }
    // Killed after the new records are in but before the file is shortened:
    // zero bytes, read as empty slots, stand where the old records were.
    const std::string new_unshortened =
        new_list.size() < old_list.size() ? new_list + std::string(old_list.size() - new_list.size(), '\0') : new_list;

    const int rounds = proof::SizeFromEnvironment("QBX_FAULT_ROUNDS", 12) * scenario.rounds_per_size;
    const auto most = std::chrono::duration_cast<std::chrono::microseconds>(save * 3 / 2).count();
    int old_kept = 0, new_saved = 0, unshortened = 0, strays = 0;
    for (int round = 0; round < rounds; ++round) {
      test_files::ScratchDirectory dir("qbx-save-");
      ASSERT_NO_FATAL_FAILURE(PrepareDirectory(dir.Path(), old_list, scenario.in_place));
      const auto delay = std::chrono::microseconds(std::uniform_int_distribution<long>(0, most)(random));
      const bool whole_group = round % 2 == 1;  // packedit's process group, as a terminal's end may kill it
      const Packedit packedit = StartPackedit(dir.Path(), scenario.keys, scenario.in_place, whole_group);
      ASSERT_GT(packedit.pid, 0);
      std::this_thread::sleep_until(Save(packedit) + delay);
      ::kill(whole_group ? -packedit.pid : packedit.pid, SIGKILL);
      WaitFor(packedit.pid);

      const std::string now = ReadWhenWritten(dir.Path() / "packs.dat");
      ASSERT_TRUE(now == old_list || now == new_list || now == new_unshortened)
          << "round " << round << ", killed " << delay.count() << " us after the save key: packs.dat has " << now.size()
          << " bytes of neither list";
      (now == old_list ? old_kept : now == new_list ? new_saved : unshortened)++;

      ::chmod(dir.Path().c_str(), 0755);
      if (proof::Listing(dir.Path()) == std::vector<std::string>{"packs.dat"}) continue;
      // Named, but not yet renamed into place: the next start removes it.
      ++strays;
      ASSERT_NO_FATAL_FAILURE(PrepareDirectory(dir.Path(), now, scenario.in_place));
      const Packedit next = StartPackedit(dir.Path(), "", scenario.in_place);
      Save(next);
      const int status = WaitFor(next.pid);
      ::chmod(dir.Path().c_str(), 0755);
      EXPECT_TRUE(platform::ExitCodeOf(status) == 0) << "status " << status;
      EXPECT_EQ(proof::Listing(dir.Path()), std::vector<std::string>{"packs.dat"}) << "round " << round;
    }
    std::printf("%s: a save takes %.1f ms; %d kills: %d kept the old list, %d came after the new one was in place, "
                "%d before it was shortened, %d left a file beside it that the next start removed\n",
                scenario.name, std::chrono::duration<double, std::milli>(save).count(), rounds, old_kept, new_saved,
                unshortened, strays);
  }
}

// A disk that fills up: a tmpfs of 64 KiB in a mount namespace of its own
// where this may be mounted (as the superuser), and a file size limit
// (ulimit -f) everywhere. The in-place save of 100 records over one finds
// no room: the old list stays, and packedit ends with "Runtime error 101".
TEST(PackeditSaveKillTest, AFullDiskLeavesTheOldListAndTheRuntimeError) {
  if (!fs::exists(kPackedit)) GTEST_SKIP() << "packedit is not built at " << kPackedit;
  if (!terminal_testing::TmuxAvailable()) GTEST_SKIP() << "tmux is not installed (scripts/install-deps.sh installs it)";
  const bool superuser = ::geteuid() == 0;
  const std::string as_list_owner =
      superuser ? "setpriv --reuid=" + std::to_string(kNobody) + " --regid=" + std::to_string(kNobody) +
                      " --clear-groups " + kPackedit.string()
                : kPackedit.string();
  // Each runs in the scratch directory, whose list/ holds packs.dat; the exit
  // code and the list afterwards land in the scratch directory.
  const struct {
    const char* name;
    std::string command;
    bool needs_namespace;
  } kinds[] = {
      {"a full tmpfs",
       "unshare --mount --propagation private sh -c 'mkdir full && mount -t tmpfs -o size=64k,mode=0755 qbx-full full "
       "&& touch mounted && cp list/packs.dat full/ && chown " +
           std::to_string(kNobody) + ":" + std::to_string(kNobody) +
           " full/packs.dat && { cat /dev/zero > full/filler 2>/dev/null; cd full && " + as_list_owner +
           "; echo $? > ../exit-code; cp packs.dat ../after.dat; }'",
       true},
      {"a file size limit of 1 block",
       "cd list && (ulimit -f 1; " + as_list_owner + "); echo $? > ../exit-code; cp packs.dat ../after.dat", false},
  };
  const std::string old_list = OldList({0});
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    if (kind.needs_namespace && !superuser) {
      std::printf("%s: not tried, only the superuser may mount a file system here\n", kind.name);
      continue;
    }
    test_files::ScratchDirectory dir("qbx-full-");
    ::chmod(dir.Path().c_str(), 0755);
    ASSERT_NO_FATAL_FAILURE(PrepareDirectory(dir.Path() / "list", old_list, true));
    terminal_testing::TmuxPane pane(80, 25,
                                    "cd " + dir.Path().string() + " && (" + kind.command + "); echo > done; sleep 600");
    const auto shows = [&](const std::string& text) {
      return terminal_testing::WaitUntil([&] { return terminal_testing::Shows(pane.Capture(), text); },
                                         std::chrono::seconds(10));
    };
    const auto done = [&] { return fs::exists(dir.Path() / "done"); };
    const bool started = terminal_testing::WaitUntil(
        [&] { return done() || terminal_testing::Shows(pane.Capture(), "USE UP/DOWN"); }, std::chrono::seconds(10));
    if (kind.needs_namespace && !fs::exists(dir.Path() / "mounted")) {
      std::printf("%s: not tried, no tmpfs could be mounted in a mount namespace here\n", kind.name);
      ::chmod((dir.Path() / "list").c_str(), 0755);
      continue;
    }
    ASSERT_TRUE(started && !done()) << terminal_testing::Dump(pane.Capture());
    pane.SendKeys({kToSlot99}, true);
    pane.SendKeys({"Enter"});
    ASSERT_TRUE(shows("Description of pack:")) << terminal_testing::Dump(pane.Capture());
    pane.SendKeys({"new description"}, true);
    pane.SendKeys({"Enter"});
    ASSERT_TRUE(shows("Full path/filename of pack:")) << terminal_testing::Dump(pane.Capture());
    pane.SendKeys({"/srv/bbs/packs/NEW.ZIP"}, true);
    pane.SendKeys({"Enter"});
    ASSERT_TRUE(shows("*WARNING* file not found")) << terminal_testing::Dump(pane.Capture());
    pane.SendKeys({"Escape"});
    ASSERT_TRUE(terminal_testing::WaitUntil(done, std::chrono::seconds(10))) << terminal_testing::Dump(pane.Capture());
    ::chmod((dir.Path() / "list").c_str(), 0755);
    EXPECT_EQ(test_files::ReadWhole(dir.Path() / "exit-code"), "101\n");
    EXPECT_TRUE(test_files::ReadWhole(dir.Path() / "after.dat") == old_list) << "the old list, whole";
    EXPECT_TRUE(terminal_testing::Shows(pane.Capture(), "Runtime error 101: disk write error"))
        << terminal_testing::Dump(pane.Capture());
    std::printf("%s: the old list stayed, packedit ended with the runtime error\n", kind.name);
  }
}

}  // namespace
