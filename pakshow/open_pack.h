// One pack opened: extracted into the door's extraction directory, listed
// with the title and author from each file's SAUCE record, viewed file by
// file, and the directory emptied again when the caller leaves with Esc.
// Without an extraction directory nothing is extracted and the list is empty.
#pragma once

#include <array>

#include "counted_string.h"

struct ArtFileEntry {
  CountedString<17> name;  // empty: the row is empty
  CountedString<35> title;
  CountedString<18> author;
};

constexpr std::size_t kFileListRows = 200;
using FileList = std::array<ArtFileEntry, kFileListRows>;

// Deletes every plain file of the extraction directory that it may.
void EmptyTempDir();

// Fills the list from the files in the extraction directory, in the order the
// search finds them, at most 200.
void BuildFileList(FileList& list);

void OpenPack(String255 archive_path);
