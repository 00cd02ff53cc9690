#include <type_traits>

#include "dos_error.h"
#include "dos_file.h"
#include "file_exists.h"
#include "pack_list_file.h"

static_assert(std::is_trivially_copyable_v<PackEntry>, "records are read and written as raw bytes");

void ReadPackList(PackList& list, std::string_view file_name) {
  for (PackEntry& slot : list) {
    slot.description.length = 0;
    slot.path.length = 0;
  }
  if (!FileExists(file_name)) return;

  dos::File file;
  dos::Check(file.Open(file_name, dos::Access::kReadWrite));
  for (PackEntry& slot : list) {
    PackEntry record;
    std::size_t got = 0;
    dos::Check(file.Read(&record, sizeof(record), &got));
    if (got == 0) break;
    // A last record cut short cannot be read whole.
    if (got < sizeof(record)) dos::RunError(dos::kDiskReadError);
    if (record.description.length > record.description.kCapacity) {
      record.description.length = static_cast<std::uint8_t>(record.description.kCapacity);
    }
    slot = record;
  }
  dos::Check(file.Close());
}
