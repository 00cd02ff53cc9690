// The door's global settings from its command line, zeroed before start-up.
#pragma once

#include <cstdint>

#include "counted_string.h"

struct DoorState {
  String255 temp_directory;   // parameter 3, where the door makes its extraction directory
  // The door's own directory inside it, where packs are extracted, listed,
  // viewed and emptied; empty when it could not be made.
  String255 extraction_directory;
  int extraction_lock = -1;   // held while the session runs; see ExtractionDirectory
  std::uint8_t paging = 0;    // 1: ShowFile pauses every screenful when a file is viewed
};

extern DoorState Door;

// All of the door's global state back to its start: settings, pack list,
// Port, the emulator with its LineCount, and the SAUCE buffers.
void ResetDoorState();
