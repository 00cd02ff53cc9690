// The door's pack list: the 100 slots of packs.dat, loaded once at start-up.
#pragma once

#include "pack_entry.h"

extern PackList Packs;

// Fills Packs from packs.dat in the current directory (empty when it is missing).
void LoadPackList();
