// DOS files by handle, with '/' paths. A file without its owner's write bit is
// read-only: it cannot be opened for writing, also when running as root, so
// that "a read-only file counts as missing" holds for every user.
// Every operation returns 0 or a DOS error number (dos_error.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace dos {

enum class Access { kReadOnly, kReadWrite };

class File {
 public:
  File() = default;
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;

  // Only plain files open; a directory gives access denied.
  int Open(std::string_view name, Access access);
  // Creates the file, or truncates it; a read-only file gives access denied.
  int Create(std::string_view name);
  // A new file in `directory` that has no name yet, so that nothing is left
  // behind if the program dies while writing it; LinkAs names it later.
  // Gives an error where the file system cannot do this.
  int CreateUnnamed(std::string_view directory);
  // Gives an unnamed file the name `name` (which must not exist yet).
  int LinkAs(std::string_view name);

  // Reads up to n bytes; *got tells how many came (0 at the end of the file).
  int Read(void* buffer, std::size_t n, std::size_t* got);
  // Reads exactly n bytes: a record that cannot be read whole is a disk read error.
  int ReadExact(void* buffer, std::size_t n);
  // Writes all n bytes: a short write (a full disk) is a disk write error.
  int Write(const void* buffer, std::size_t n);
  int Write(std::string_view text) { return Write(text.data(), text.size()); }
  // Moves to `offset` bytes from the end (negative: before it).
  int SeekFromEnd(std::int64_t offset);
  int SeekFromStart(std::int64_t offset);
  int Size(std::int64_t* size);
  int Sync();  // to the disk, before a rename makes the file current
  int Close();

  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }

 private:
  int fd_ = -1;
};

int Erase(std::string_view name);
int Rename(std::string_view from, std::string_view to);

}  // namespace dos
