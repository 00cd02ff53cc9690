#include "open_pack.h"

#include <string_view>

#include "door_console.h"
#include "door_state.h"
#include "dos_error.h"
#include "dos_search.h"
#include "extractor.h"
#include "file_exists.h"
#include "file_utils.h"
#include "list_window.h"
#include "pack_menu.h"
#include "sauce.h"
#include "sysop_log.h"
#include "temp_paths.h"

namespace {

constexpr const char* kPackMissing = "\x1B[23;25H    Cannot find the pack     ";
constexpr const char* kUnzipping = "\x1B[23;25HHOLD ON - UNZIPPING ANSI PACK";
constexpr const char* kClearing = "\x1B[23;25HHOLD ON - CLEARING TEMP DIRECTORY";
constexpr const char* kClearScreen = "\x1B[2J";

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
String255 RowText(int screen_row, const ArtFileEntry& row) {
  String255 text = "\x1B[";
  text += NumberText(screen_row).View();
  text += ";6H";
  for (std::string_view part : {"\x1B", "[K", "\x1B", "[s"}) text += part;
  text += row.name.View();
  for (std::string_view part : {"\x1B", "[u", "\x1B", "[19C", "\x1B", "[s"}) text += part;
  text += row.title.View();
  for (std::string_view part : {"\x1B", "[u", "\x1B", "[37C"}) text += part;
  text += row.author.View();
  return text;
}

void DrawWindow(const FileList& list, const ListWindow& window) {
  for (int i = 0; i < kWindowRows; ++i) {
    SendString(i == window.selected_row ? kSelectedRowColour : kOtherRowColour);
    const ArtFileEntry& row = list[window.top + i];
    if (!row.name.Empty()) SendString(RowText(kFirstWindowScreenRow + i, row));
  }
}

bool RowBelowFilled(const FileList& list, const ListWindow& window) {
  const std::size_t below = static_cast<std::size_t>(window.Selected()) + 1;
  return below < list.size() && !list[below].name.Empty();
}

void ViewFile(const ArtFileEntry& row) {
  sysop_log::Write("file shown: " + row.name.Str());
  SendString(kClearScreen);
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
    SendString(kPackMissing);
    return;
  }
  sysop_log::Write("pack opened: " + archive_path.Str());
  SendString(kUnzipping);
  EmptyTempDir();
  if (HaveExtractionDirectory()) RunExtractor(archive_path, Door.extraction_directory);

  FileList list;
  BuildFileList(list);

  ListWindow window;
  SendString(kClearScreen);
  for (bool done = false; !done;) {
    DrawWindow(list, window);
    switch (ReadListCommand()) {
      case ListCommand::kUp: MoveUp(window); break;
      case ListCommand::kDown: MoveDown(window, RowBelowFilled(list, window)); break;
      case ListCommand::kOpen: ViewFile(list[window.Selected()]); break;
      case ListCommand::kLeave: done = true; break;
      case ListCommand::kNothing: break;
    }
  }
  SendString(kClearing);
  EmptyTempDir();
}
