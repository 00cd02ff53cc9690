#include "open_pack.h"

#include <string_view>

#include "backdrop.h"
#include "csi.h"
#include "door_console.h"
#include "door_state.h"
#include "dos_error.h"
#include "dos_search.h"
#include "extractor.h"
#include "file_exists.h"
#include "file_utils.h"
#include "list_window.h"
#include "sauce.h"
#include "sysop_log.h"
#include "temp_paths.h"

namespace {

// What the door is doing, said on the backdrop's status row.
constexpr csi::Sequence kStatusPosition = csi::CursorPosition(23, 25);
constexpr std::string_view kPackMissing = "    Cannot find the pack     ";
constexpr std::string_view kUnzipping = "HOLD ON - UNZIPPING ANSI PACK";
constexpr std::string_view kClearing = "HOLD ON - CLEARING TEMP DIRECTORY";

// Shown for a file without a SAUCE record, each cut to its field.
constexpr std::string_view kNoAuthor =
    "\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA";
constexpr std::string_view kNoTitle =
    "\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA<No Sauce>"
    "\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA";

// The list shows the first 18 of the 20 bytes of the SAUCE author.
constexpr std::size_t kListedAuthorSize = 18;
static_assert(kListedAuthorSize == decltype(ArtFileEntry::author)::kCapacity);

void FillFromSauce(ArtFileEntry& row) {
  if (ReadSauce(TempPath(row.name.View()))) {
    const char* record = reinterpret_cast<const char*>(SauceRecord);
    row.author = std::string_view(record + kSauceAuthorOffset, kListedAuthorSize);
    row.title = std::string_view(record + kSauceTitleOffset, kSauceTitleSize);
  } else {
    row.author = kNoAuthor;
    row.title = kNoTitle;
  }
}

// The save and restore pairs put title and author at fixed columns (25 and
// 62) whatever the length of the name before them.
void SendStatus(std::string_view text) {
  String255 line = kStatusPosition.View();
  line += text;
  SendString(line);
}

void SendEraseScreen() { SendString(csi::EraseScreen().View()); }

String255 RowText(const ArtFileEntry& row) {
  String255 text = csi::SaveCursor().View();
  text += row.name.View();
  text += csi::RestoreCursor();
  text += csi::CursorForward(19);
  text += csi::SaveCursor();
  text += row.title.View();
  text += csi::RestoreCursor();
  text += csi::CursorForward(37);
  text += row.author.View();
  return text;
}

void ViewFile(const ArtFileEntry& row) {
  // Enter on the first row of an empty list shows the name it has: none.
  sysop_log::Write(row.name.Empty() ? std::string("file shown: none, the pack's list is empty")
                                    : "file shown: " + row.name.Str());
  SendEraseScreen();
  ShowFile(TempPath(row.name.View()), 1, Door.paging);
  ShowFile(kBackgroundScreen, 0, 0);
}

}  // namespace

void EmptyTempDir() {
  if (!HaveExtractionDirectory()) return;
  dos::DirSearch search;
  dos::SearchRec found;
  for (int rc = search.FindFirst(TempSearchPattern().View(), dos::kAttrArchive, &found); rc == dos::kOk;
       rc = search.FindNext(&found)) {
    DeleteIfExists(TempPath(found.name));
  }
}

void BuildFileList(FileList& list) {
  for (ArtFileEntry& row : list) row.name.length = 0;
  if (!HaveExtractionDirectory()) return;
  int last = -1;
  dos::DirSearch search;
  dos::SearchRec found;
  for (int rc = search.FindFirst(TempSearchPattern().View(), dos::kAttrArchive, &found);
       rc == dos::kOk && last < static_cast<int>(kFileListRows) - 1; rc = search.FindNext(&found)) {
    ArtFileEntry& row = list[++last];
    row.name = found.name;
    FillFromSauce(row);
  }
}

void OpenPack(String255 archive_path) {
  if (!FileExists(archive_path.View())) {
    SendStatus(kPackMissing);
    return;
  }
  sysop_log::Write("pack opened: " + archive_path.Str());
  SendStatus(kUnzipping);
  EmptyTempDir();
  if (HaveExtractionDirectory()) RunExtractor(archive_path, Door.extraction_directory);

  FileList list;
  BuildFileList(list);

  SendEraseScreen();
  RunListWindow({
      .count = static_cast<int>(list.size()),
      .filled = [&list](int row) { return !list[row].name.Empty(); },
      .text = [&list](int row) { return RowText(list[row]); },
      .open = [&list](int row) { ViewFile(list[row]); },
  });
  SendStatus(kClearing);
  EmptyTempDir();
}
