// Reads the SAUCE record (and its comment block) at the end of an ANSI file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "counted_string.h"

extern std::uint8_t SauceRecord[128];
extern std::uint8_t SauceComments[645];

constexpr int kSauceTitleOffset = 7;
constexpr int kSauceTitleSize = 35;
constexpr int kSauceAuthorOffset = 42;
constexpr int kSauceAuthorSize = 20;
constexpr int kSauceCommentsOffset = 104;

// Clears both buffers (door start-up does this once).
void ClearSauce();
// The longest name ReadSauce takes: a full DOS path with its file name is at
// most 79 characters. A longer name gives false, as DOS would fail to open it.
constexpr std::size_t kSauceMaxNameLength = 81;

// True when the file ends with a SAUCE record. Never ends the program.
bool ReadSauce(const CountedString<255>& file_name);
