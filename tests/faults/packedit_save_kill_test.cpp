// packedit killed with SIGKILL at random moments of a save: packs.dat is
// always the old list or the new one, whole, never a mixture or a cut file.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "proof_support.h"
#include "spawn_process.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const fs::path kPackedit = fs::path(QBX_BIN_DIR) / "packedit";

// 100 filled slots, so that a save writes every record.
std::string OldList() {
  std::string list;
  for (int slot = 0; slot < 100; ++slot) {
    std::string record(317, '\0');
    const std::string description = "old pack " + std::to_string(slot);
    const std::string path = "/srv/bbs/packs/OLD" + std::to_string(slot) + ".ZIP";
    record[0] = static_cast<char>(description.size());
    record.replace(1, description.size(), description);
    record[61] = static_cast<char>(path.size());
    record.replace(62, path.size(), path);
    list += record;
  }
  return list;
}

// Enter edits slot 0 with a new description and path; then Esc saves and ends.
const std::string kEditKeys = "\rnew description\r/srv/bbs/packs/NEW.ZIP\r";
const std::string kSaveKey = "\x1B";

// packedit in `dir` on the headless console, its keys on a pipe.
struct Packedit {
  pid_t pid = -1;
  int keys = -1;
};

Packedit StartPackedit(const fs::path& dir) {
  int keys[2];
  if (::pipe2(keys, O_CLOEXEC) != 0) return {};
  platform::SpawnRequest request;
  request.argv = {kPackedit};
  request.directory = dir.string();
  request.input = keys[0];
  request.output = platform::kNullDevice;
  request.error = platform::kNullDevice;
  request.inherit_open_descriptors = true;
  const pid_t pid = platform::Spawn(request);
  ::close(keys[0]);
  (void)!::write(keys[1], kEditKeys.data(), kEditKeys.size());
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
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

TEST(PackeditSaveKillTest, PacksDatIsAlwaysTheOldListOrTheNewOneWhole) {
  if (!fs::exists(kPackedit)) GTEST_SKIP() << "packedit is not built at " << kPackedit;
  const std::string old_list = OldList();

  // One save to the end: the new list, and how long a save takes.
  std::string new_list;
  Clock::duration save{};
  {
    test_files::ScratchDirectory dir("qbx-save-");
    proof::WriteWhole(dir.Path() / "packs.dat", old_list);
    const Packedit packedit = StartPackedit(dir.Path());
    const auto start = Save(packedit);
    const int status = WaitFor(packedit.pid);
    save = Clock::now() - start;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    new_list = test_files::ReadWhole(dir.Path() / "packs.dat");
    ASSERT_NE(new_list, old_list);
    ASSERT_EQ(new_list.size(), old_list.size());
  }

  const int rounds = proof::SizeFromEnvironment("QBX_FAULT_ROUNDS", 12) * 5;
  std::mt19937 random = proof::SeededGenerator();
  const auto most = std::chrono::duration_cast<std::chrono::microseconds>(save * 3 / 2).count();
  int old_kept = 0, new_saved = 0, strays = 0;
  for (int round = 0; round < rounds; ++round) {
    test_files::ScratchDirectory dir("qbx-save-");
    proof::WriteWhole(dir.Path() / "packs.dat", old_list);
    const auto delay = std::chrono::microseconds(std::uniform_int_distribution<long>(0, most)(random));
    const Packedit packedit = StartPackedit(dir.Path());
    ASSERT_GT(packedit.pid, 0);
    std::this_thread::sleep_until(Save(packedit) + delay);
    ::kill(packedit.pid, SIGKILL);
    WaitFor(packedit.pid);

    const std::string now = test_files::ReadWhole(dir.Path() / "packs.dat");
    ASSERT_TRUE(now == old_list || now == new_list)
        << "round " << round << ", killed " << delay.count() << " us after the save key: packs.dat has " << now.size()
        << " bytes of neither list";
    (now == old_list ? old_kept : new_saved)++;
    for (const auto& entry : fs::directory_iterator(dir.Path())) {
      if (entry.path().filename() != "packs.dat") ++strays;  // named, but not yet renamed into place
    }
  }
  std::printf("a save takes %.1f ms; ", std::chrono::duration<double, std::milli>(save).count());
  std::printf("%d kills: %d kept the old list, %d came after the new one was in place, %d left a file beside it\n",
              rounds, old_kept, new_saved, strays);
}

}  // namespace
