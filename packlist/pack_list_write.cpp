#include <string_view>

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
  // The slots lie back to back as the records do: the list is written in one piece.
  static_assert(sizeof(PackList) == kPackSlots * sizeof(PackEntry));
  const std::string_view records(reinterpret_cast<const char*>(list.data()), RecordsToSave(list) * sizeof(PackEntry));
  return dos::ReplaceFile(file_name, records);
}

void RemoveSaveLeftovers(std::string_view file_name) { dos::RemoveLeftovers(file_name); }
