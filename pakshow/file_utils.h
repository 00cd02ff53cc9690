// Small file operations of the door and its paged display.
#pragma once

#include <cstdint>

#include "counted_string.h"

// Deletes the file when it can be opened for reading and writing; a missing
// or read-only file stays without a word. A failing delete ends the door.
void DeleteIfExists(const String255& name);

// Sends a text or ANSI file through the door console, character by
// character, up to its end or its first 0x1A after the first byte. A key
// waiting ends it early (the key stays unread). With pause on, it waits for a
// key every screenful, counted by LineCount; with press-key on, it ends with
// "press a key" and waits for one, also when the file is missing.
void ShowFile(const String255& name, std::uint8_t press_key, std::uint8_t pause);

// The number in decimal, without padding: 16 gives "16", -5 gives "-5".
String255 NumberText(std::int32_t value);
