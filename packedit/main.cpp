// packedit: the sysop's local editor for packs.dat. It takes no arguments.
#include "pack_editor.h"
#include "run_program.h"

namespace {
int Body(int /*argc*/, char** /*argv*/) { return packedit::RunPackEditor(); }
}  // namespace

int main(int argc, char** argv) {
  return platform::RunProgram(argc, argv, platform::ScreenChoice::kStandardIo, Body);
}
