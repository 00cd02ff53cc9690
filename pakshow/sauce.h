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
// The longest name ReadSauce takes. A Linux temporary directory can be much
// deeper than a DOS path of 79 characters, so the name buffer holds every
// name a counted string can: a file deep down still shows its title.
constexpr std::size_t kSauceMaxNameLength = 255;

// True when the file ends with a SAUCE record. Never ends the program.
bool ReadSauce(const CountedString<255>& file_name);
