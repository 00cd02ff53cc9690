// ShowFile of 1 MiB of real art (art_sets.h) by showfile_door in a tmux pane,
// the sysop's screen: once with a caller on tcp: who reads everything, once in
// local mode; beside them the peer, cat of the same file into a like pane.
// With --strace, instead the system calls of each kind per KiB
// shown: strace -f -c of a 64 KiB show less those of an empty one, so that
// start-up and exit do not count.
//   door_showfile <bench dir> [--strace]
// Prints "name value" lines.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "art_sets.h"
#include "door_setups.h"
#include "test_files.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct Mode {
  const char* name;
  int com_port;
};
constexpr Mode kModes[] = {{"tmux_remote", 1}, {"local", 0}};

// Runs showfile_door on `file` in a pane, with `wrapper` before it; the
// contents of its result file, or empty when it did not finish in time.
std::string ShowInPane(const fs::path& program, const fs::path& file, const Mode& mode, const fs::path& dir,
                       const std::string& wrapper) {
  const fs::path result = dir / (std::string(mode.name) + "-" + file.filename().string() + ".result");
  std::unique_ptr<proof::LoopbackListener> listener;
  std::string environment;
  if (mode.com_port) {
    listener = std::make_unique<proof::LoopbackListener>();
    environment = "FOSSIL_COM1=tcp:127.0.0.1:" + std::to_string(listener->Port());
  }
  terminal_testing::TmuxPane pane(
      80, 25,
      bench::PaneCommand(dir, environment, wrapper + " " + program.string() + " " + file.string() + " " +
                                              std::to_string(mode.com_port) + " " + result.string()));
  std::thread reader;
  if (listener) {
    const int socket = listener->Accept(30s);
    reader = std::thread([socket] {
      proof::Connection caller(socket);
      caller.HearEnd(600s);
    });
  }
  terminal_testing::WaitUntil([&] { return !test_files::ReadWhole(result).empty(); }, 600s, 50ms);
  if (reader.joinable()) reader.join();
  return test_files::ReadWhole(result);
}

// cat of `file` in an 80x25 pane, timed by the pane's shell: the same bytes
// drawn by the same kind of terminal, with nothing of the door's.
std::string CatInPane(const fs::path& file, const fs::path& dir) {
  const fs::path result = dir / "cat.result";
  const std::string script = "s=$(date +%s%N); cat " + file.string() + "; e=$(date +%s%N); echo " +
                             std::to_string(fs::file_size(file)) + " $((e - s))e-9 >" + result.string();
  terminal_testing::TmuxPane pane(80, 25, bench::PaneCommand(dir, "", "sh -c '" + script + "'"));
  terminal_testing::WaitUntil([&] { return !test_files::ReadWhole(result).empty(); }, 600s, 50ms);
  return test_files::ReadWhole(result);
}

// strace -c's summary: calls of each system call.
std::map<std::string, long> CallsByKind(const fs::path& log) {
  std::map<std::string, long> calls;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    // "% time  seconds  usecs/call  calls  [errors]  syscall"
    if (w.size() < 5 || w.back() == "total" || w[0].find_first_not_of("0123456789.") != std::string::npos) continue;
    calls[w.back()] += std::stol(w[3]);
  }
  return calls;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: door_showfile <bench dir> [--strace]\n");
    return 2;
  }
  const fs::path program = fs::absolute(argv[1]) / "showfile_door";
  if (!fs::exists(program)) {  // else each pane would wait its whole time for a result
    std::fprintf(stderr, "door_showfile: no %s\n", program.c_str());
    return 1;
  }
  const bool traced = argc > 2 && std::string(argv[2]) == "--strace";
  const std::vector<bench::ArtSet> sets = bench::LoadArtSets();
  if (sets.back().files.empty()) {
    std::fprintf(stderr, "door_showfile: no art in %s\n", bench::ArtDirectory().c_str());
    return 1;
  }
  test_files::ScratchDirectory scratch("qbx-door-showfile-");
  const std::string& mebibyte = sets.back().files.front();
  const fs::path big = scratch.Path() / "big.ans";
  const fs::path traced_file = scratch.Path() / "part.ans";
  const fs::path empty = scratch.Path() / "empty.ans";
  constexpr std::size_t kTracedKib = 64;
  proof::WriteWhole(big, mebibyte);
  proof::WriteWhole(traced_file, mebibyte.substr(0, kTracedKib * 1024));
  proof::WriteWhole(empty, "");

  if (!traced) {
    std::istringstream result(CatInPane(big, scratch.Path()));
    double bytes = 0, seconds = 0;
    if (!(result >> bytes >> seconds) || seconds <= 0) {
      std::fprintf(stderr, "door_showfile: cat in a pane did not finish\n");
      return 1;
    }
    std::printf("pane_cat_mb_per_s %.3f\n", bytes / seconds / 1e6);
  }
  for (const Mode& mode : kModes) {
    if (!traced) {
      std::istringstream result(ShowInPane(program, big, mode, scratch.Path(), ""));
      double bytes = 0, seconds = 0;
      if (!(result >> bytes >> seconds) || seconds <= 0) {
        std::fprintf(stderr, "door_showfile: %s did not finish\n", mode.name);
        return 1;
      }
      std::printf("%s_mb_per_s %.3f\n", mode.name, bytes / seconds / 1e6);
      continue;
    }
    std::map<std::string, long> calls[2];
    const fs::path shown[2] = {traced_file, empty};
    for (int i = 0; i < 2; ++i) {
      const fs::path log = scratch.Path() / (std::string(mode.name) + std::to_string(i) + ".strace");
      if (ShowInPane(program, shown[i], mode, scratch.Path(), "strace -f -c -o " + log.string()).empty()) {
        std::fprintf(stderr, "door_showfile: %s under strace did not finish\n", mode.name);
        return 1;
      }
      terminal_testing::WaitUntil([&] { return test_files::ReadWhole(log).find("total") != std::string::npos; }, 30s);
      calls[i] = CallsByKind(log);
    }
    double all = 0;
    for (const auto& [kind, count] : calls[0]) {
      const double per_kib = static_cast<double>(count - calls[1][kind]) / kTracedKib;
      if (per_kib < 0.005) continue;
      all += per_kib;
      std::printf("%s_calls_per_kib_%s %.3f\n", mode.name, kind.c_str(), per_kib);
    }
    std::printf("%s_calls_per_kib_all %.3f\n", mode.name, all);
  }
  return 0;
}
