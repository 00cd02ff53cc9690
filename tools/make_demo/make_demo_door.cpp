// Builds the demo door directory: pakshow.ans, three packs zipped from our
// own art, packs.dat naming them, the door scripts the sysop guide prints
// (each *.sh of <door scripts>), and links to pkunzip.exe and the door.
//   make_demo_door <door directory> <door scripts> <pkunzip.exe> <pakshow>
// or the installed door-directory template: the same pakshow.ans, packs and
// scripts, with packs.dat naming the packs relative to the directory (so that
// a copy of it works wherever the sysop puts it) and no art sources and no
// links.
//   make_demo_door --template <directory> <door scripts>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string_view>

#include "demo_art.h"
#include "pack_list_file.h"
#include "child_runner.h"

namespace fs = std::filesystem;

namespace {

// Every member is dated in the group's first winter, so the packs come out
// the same on every build.
constexpr std::time_t kMemberTime = 826632000;  // 1996-03-12 12:00 UTC

void WriteBytes(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
  const struct timespec times[2] = {{kMemberTime, 0}, {kMemberTime, 0}};
  if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
    throw std::runtime_error("cannot date " + path.string() + ": " + std::strerror(errno));
  }
}

// zip stores the names as given, relative to `source`.
void ZipPack(const fs::path& source, const fs::path& archive, const demo::DemoPack& pack) {
  fs::remove(archive);
  const fs::path here = fs::current_path();
  fs::current_path(source);
  std::vector<std::string> argv = {"zip", "-q", "-X", archive.string()};
  for (const demo::PackMember& member : pack.members) argv.push_back(member.name);
  const pkunzip::ChildResult zip = pkunzip::RunChild(argv);
  fs::current_path(here);
  if (!zip.started) throw std::runtime_error(zip.error);
  if (zip.exit_code != 0) throw std::runtime_error("zip failed on " + archive.string());
}

void Link(const fs::path& target, const fs::path& link) {
  std::error_code ignored;
  fs::remove(link, ignored);
  fs::create_symlink(fs::relative(target, link.parent_path()), link);
}

// pakshow.ans, the packs and packs.dat. The door reads a relative pack path
// from its own directory, where BBS software starts it.
void MakePacks(const fs::path& door, bool relative_paths) {
  fs::create_directories(door / "packs");
  WriteBytes(door / "pakshow.ans", demo::PakshowScreen());

  PackList list{};
  const std::vector<demo::DemoPack> packs = demo::DemoPacks();
  for (std::size_t i = 0; i < packs.size(); ++i) {
    const demo::DemoPack& pack = packs[i];
    const fs::path source = door / "art" / fs::path(pack.file_name).stem();
    fs::remove_all(source);
    for (const demo::PackMember& member : pack.members) WriteBytes(source / member.name, member.bytes);
    const fs::path archive = door / "packs" / pack.file_name;
    ZipPack(source, archive, pack);
    if (pack.description.size() > 60 || archive.string().size() > 255) {
      throw std::runtime_error("pack " + pack.file_name + " does not fit a packs.dat record");
    }
    list[i].description = pack.description;
    list[i].path = relative_paths ? archive.lexically_relative(door).string() : archive.string();
  }
  const int error = WritePackList(list, (door / "packs.dat").string());
  if (error != 0) throw std::runtime_error("cannot write packs.dat: DOS error " + std::to_string(error));
}

// The BBS runs a script as a program: each is executable by all, whatever
// the umask of the build.
void CopyScripts(const fs::path& scripts, const fs::path& door) {
  for (const fs::directory_entry& entry : fs::directory_iterator(scripts)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".sh") continue;
    const fs::path copy = door / entry.path().filename();
    fs::copy_file(entry.path(), copy, fs::copy_options::overwrite_existing);
    fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool template_only = argc == 4 && std::string_view(argv[1]) == "--template";
  if (argc != 5 && !template_only) {
    std::cerr << "usage: make_demo_door <door directory> <door scripts> <pkunzip.exe> <pakshow>\n"
                 "       make_demo_door --template <directory> <door scripts>\n";
    return 2;
  }
  try {
    if (template_only) {
      const fs::path door = fs::absolute(argv[2]);
      MakePacks(door, true);
      fs::remove_all(door / "art");
      CopyScripts(argv[3], door);
      return 0;
    }
    const fs::path door = fs::absolute(argv[1]);
    MakePacks(door, false);
    CopyScripts(argv[2], door);
    Link(fs::absolute(argv[3]), door / "pkunzip.exe");
    Link(fs::absolute(argv[4]), door / "pakshow");
  } catch (const std::exception& e) {
    std::cerr << "make_demo_door: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
