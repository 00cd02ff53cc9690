// packs.dat as both programs read and write it: nothing but 317-byte
// PackEntry records back to back, at most 100.
#pragma once

#include <string_view>

#include "pack_entry.h"

// Empties all 100 slots; then, when the file passes FileExists, reads its
// records into slots 0, 1, 2 ... until its end or 100 records. A last record
// that cannot be read whole ends the program with I/O error 100. A
// description length byte above 60 is read as 60.
void ReadPackList(PackList& list, std::string_view file_name = kPackListFileName);

// Writes slots 0 to the last slot with a description (at least one record,
// empty slots between them as empty records) through dos::ReplaceFile: to a
// new file beside the old one, flushed and renamed over it, so a failure
// never leaves a broken list; in place where the directory allows no new
// file but the list may be written, with room reserved first and the records
// in one write by a helper that a kill of the program does not stop. Should
// the file stay unshortened after that write (the helper itself killed), the
// zero bytes behind the new records read as empty slots: the new list.
// An existing read-only file is never replaced. Returns 0 or the DOS error
// number.
int WritePackList(const PackList& list, std::string_view file_name = kPackListFileName);

// Removes the new lists that saves killed before their rename left beside the
// file (packs.dat.new<pid>-...), those whose program no longer runs.
void RemoveSaveLeftovers(std::string_view file_name = kPackListFileName);
