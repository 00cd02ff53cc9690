#include "door_state.h"

#include "door_console.h"
#include "pack_list.h"

DoorState Door{};

void ResetDoorState() {
  Door = DoorState{};
  Packs = PackList{};
  Port = 0;
}
