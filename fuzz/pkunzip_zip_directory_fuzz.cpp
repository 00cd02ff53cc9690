// Arbitrary files as ZIP archives through pkunzip.exe's reading of the
// central directory: a result or a one-line reason, never a read outside the
// file's bytes.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "zip_directory.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const int fd = memfd_create("zip-directory-fuzz", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, 0) != 0) std::abort();
  if (size > 0 && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
  std::string error;
  const auto members = pkunzip::ReadZipDirectory(fd, error);
  if (!members && (error.empty() || error.find('\n') != std::string::npos)) std::abort();
  if (members) {
    for (const pkunzip::ZipMember& member : *members) {
      if (member.name.size() > size) std::abort();
    }
  }
  // Read a block at a time, the directory gives what it gives read whole.
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t tail_size = std::min(size, pkunzip::kTailSize);
  if (const auto location = pkunzip::LocateDirectory(bytes.substr(size - tail_size), size)) {
    const auto whole = pkunzip::ParseDirectory(bytes.substr(location->offset, location->size), location->entries);
    if (whole.has_value() != members.has_value()) std::abort();
    for (std::size_t i = 0; whole && i < whole->size(); ++i) {
      if ((*whole)[i].name != (*members)[i].name || (*whole)[i].size != (*members)[i].size) std::abort();
    }
  } else if (members) {
    std::abort();
  }
  // The same bytes as the tail of a larger file, as a self-extractor's archive is.
  const std::string_view tail(reinterpret_cast<const char*>(data), size);
  if (const auto location = pkunzip::LocateDirectory(tail, size + 4096)) {
    if (location->offset + location->size > size + 4096) std::abort();
  }
  return 0;
}
