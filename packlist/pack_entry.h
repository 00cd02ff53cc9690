// One slot of the pack list and one 317-byte record of packs.dat.
#pragma once

#include <array>
#include <cstddef>

#include "counted_string.h"

struct PackEntry {
  CountedString<60> description;  // empty: the slot is empty
  CountedString<255> path;        // full path and name of the pack's archive
};
static_assert(sizeof(PackEntry) == 317, "a packs.dat record is 317 bytes");

constexpr std::size_t kPackSlots = 100;
using PackList = std::array<PackEntry, kPackSlots>;
constexpr const char* kPackListFileName = "packs.dat";
