// Arbitrary trees in the staging directory, as a hostile archive could make
// unzip leave them (directories, files, links pointing out, pipes, any
// names), collected and moved into the target as pkunzip.exe does it: only
// regular files arrive, each under a DOS name, in the target itself, and
// nothing outside the target changes.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dos_name.h"
#include "staged_files.h"

namespace fs = std::filesystem;

namespace {

const std::string kSentinelText = "outside the target";
// A staged file holds its own name, which never has a '/': this text tells
// a file that was in the target before from one that arrived.
const std::string kWasThereText = "was/there";

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

}  // namespace

// Input: [flags] then operations [kind][parent][name length][name...] (files
// use their name as their contents).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static const fs::path root = fs::path("/dev/shm") / ("qbx-staging-fuzz-" + std::to_string(getpid()));
  const fs::path outside = root / "outside";
  const fs::path target = root / "target";
  const fs::path staging = target / ".pkunzip-fuzz";
  std::error_code ignored;
  fs::remove_all(root, ignored);
  fs::create_directories(outside);
  fs::create_directories(staging);
  WriteAll(outside / "sentinel", kSentinelText);

  const bool checksum = (data[0] & 1) != 0;
  const bool overwrite = (data[0] & 2) != 0;
  std::vector<std::string> directories = {""};  // relative to staging
  std::set<std::string> regular;                // relative to staging
  std::set<std::string> existing;               // already in the target
  std::size_t at = 1;
  for (int op = 0; op < 24 && at + 3 <= size; ++op) {
    const int kind = data[at] % 6;
    const std::string parent = directories[data[at + 1] % directories.size()];
    const std::size_t length = std::min<std::size_t>(1 + data[at + 2] % 16, size - at - 3);
    std::string name(reinterpret_cast<const char*>(data + at + 3), length);
    at += 3 + length;
    for (char& c : name) {
      if (c == '/' || c == '\0') c = '_';
    }
    if (name.empty() || name == "." || name == "..") continue;
    const std::string relative = parent.empty() ? name : parent + "/" + name;
    const fs::path path = staging / relative;
    if (fs::symlink_status(path, ignored).type() != fs::file_type::not_found) continue;
    switch (kind) {
      case 0:
        if (fs::create_directory(path, ignored)) directories.push_back(relative);
        break;
      case 1:
        WriteAll(path, name);
        regular.insert(relative);
        break;
      case 2:
        fs::create_symlink(outside / "sentinel", path, ignored);
        break;
      case 3:
        fs::create_directory_symlink(outside, path, ignored);
        break;
      case 4:
        mkfifo(path.c_str(), 0644);
        break;
      case 5:
        if (name[0] != '.' && fs::symlink_status(target / name, ignored).type() == fs::file_type::not_found) {
          WriteAll(target / name, kWasThereText);
          existing.insert(name);
        }
        break;
    }
  }

  const std::vector<pkunzip::StagedFile> staged = pkunzip::CollectStagedFiles(staging.string(), checksum);
  std::set<std::string> collected;
  for (const pkunzip::StagedFile& file : staged) collected.insert(file.path);
  if (collected != regular) std::abort();  // every regular file, and nothing else

  std::vector<std::string> names;
  for (const pkunzip::StagedFile& file : staged) names.push_back(pkunzip::FileNamePart(file.path));
  const std::vector<std::optional<std::string>> dos = pkunzip::AssignDosNames(names);
  std::vector<std::string> dos_names;
  for (const auto& name : dos) {
    if (!name) std::abort();
    dos_names.push_back(*name);
  }
  pkunzip::Messages messages(-1);  // what a move says is not looked at here
  const pkunzip::MoveReport report =
      pkunzip::MoveIntoTarget(staging.string(), target.string(), staged, dos_names, overwrite, messages);
  if (report.moved + report.failed != static_cast<int>(staged.size())) std::abort();

  // Outside the target nothing changed.
  if (Names(root) != std::set<std::string>{"outside", "target"}) std::abort();
  if (Names(outside) != std::set<std::string>{"sentinel"}) std::abort();
  if (ReadAll(outside / "sentinel") != kSentinelText) std::abort();
  // In the target: the staging directory, what was there, and regular files under DOS names.
  const std::set<std::string> wanted(dos_names.begin(), dos_names.end());
  int arrived = 0;
  for (const auto& entry : fs::directory_iterator(target)) {
    const std::string name = entry.path().filename().string();
    if (entry.path() == staging) continue;
    if (!entry.is_regular_file() || entry.is_symlink()) std::abort();
    if (wanted.count(name) != 0 && ReadAll(entry.path()) != kWasThereText) ++arrived;
    else if (existing.count(name) == 0) std::abort();
  }
  if (overwrite && report.failed != 0) std::abort();
  if (report.moved < arrived) std::abort();
  fs::remove_all(root, ignored);
  return 0;
}
