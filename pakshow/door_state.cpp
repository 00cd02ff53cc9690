#include "door_state.h"

#include "ansi_emulator.h"
#include "door_console.h"
#include "pack_list.h"
#include "sauce.h"

DoorState Door{};

void ResetDoorState() {
  Door = DoorState{};
  Packs = PackList{};
  Port = 0;
  AnsiInit();
  LineCount = 0;
  ClearSauce();
}
