#include "file_exists.h"

#include "dos_error.h"
#include "dos_file.h"

bool FileExists(std::string_view name) {
  if (name.empty()) return false;
  dos::File file;
  if (file.Open(name, dos::Access::kReadWrite) != dos::kOk) return false;
  file.Close();
  return true;
}
