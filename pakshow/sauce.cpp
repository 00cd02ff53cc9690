#include "sauce.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "dos_error.h"
#include "dos_file.h"

std::uint8_t SauceRecord[128];
std::uint8_t SauceComments[645];

namespace {

constexpr std::size_t kRecordSize = sizeof(SauceRecord);
constexpr std::size_t kCommentIdSize = 5;
constexpr std::size_t kCommentLineSize = 64;

// The name as handed to DOS: NUL-terminated, so a NUL inside the name ends it there.
char name_buffer[kSauceMaxNameLength + 1];

// The record's ID, the comment lines and the comment block from the open file.
bool ReadRecordAndComments(dos::File& file) {
  if (file.SeekFromEnd(-static_cast<std::int64_t>(kRecordSize)) != dos::kOk) return false;
  std::size_t got = 0;
  if (file.Read(SauceRecord, kRecordSize, &got) != dos::kOk || got < kRecordSize) return false;
  if (std::memcmp(SauceRecord, "SAUCE", 5) != 0) return false;

  const std::size_t lines = SauceRecord[kSauceCommentsOffset];
  if (lines == 0) return true;
  const std::size_t block = lines * kCommentLineSize + kCommentIdSize;
  if (file.SeekFromEnd(-static_cast<std::int64_t>(block + kRecordSize)) != dos::kOk) return true;
  // The ID and at most the first ten lines; a short or failed read leaves zeros.
  file.Read(SauceComments, std::min(block, sizeof(SauceComments)), &got);
  return true;
}

}  // namespace

void ClearSauce() {
  std::memset(SauceRecord, 0, sizeof(SauceRecord));
  std::memset(SauceComments, 0, sizeof(SauceComments));
}

bool ReadSauce(const CountedString<255>& file_name) {
  ClearSauce();
  const std::string_view name = file_name.View();
  if (name.empty() || name.size() > kSauceMaxNameLength) return false;
  std::memcpy(name_buffer, name.data(), name.size());
  name_buffer[name.size()] = '\0';

  dos::File file;
  if (file.Open(std::string_view(name_buffer), dos::Access::kReadOnly) != dos::kOk) return false;
  const bool found = ReadRecordAndComments(file);
  file.Close();
  return found;
}
