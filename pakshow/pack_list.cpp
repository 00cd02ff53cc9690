#include "pack_list.h"

#include "pack_list_file.h"

PackList Packs{};

void LoadPackList() { ReadPackList(Packs, kPackListFileName); }
