#include "dos_error.h"
#include "pack_list_file.h"
#include "replace_file.h"

namespace {

// Slot 0 to the last slot with a description, and always at least slot 0.
std::size_t RecordsToSave(const PackList& list) {
  std::size_t count = 1;
  for (std::size_t k = 0; k < list.size(); ++k) {
    if (!list[k].description.Empty()) count = k + 1;
  }
  return count;
}

}  // namespace

int WritePackList(const PackList& list, std::string_view file_name) {
  const std::size_t count = RecordsToSave(list);
  return dos::ReplaceFile(file_name, [&](dos::File& file) {
    int err = dos::kOk;
    for (std::size_t k = 0; k < count && err == dos::kOk; ++k) err = file.Write(&list[k], sizeof(PackEntry));
    return err;
  });
}
