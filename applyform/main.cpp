#include "applyform_main.h"
#include "run_program.h"

int main(int argc, char** argv) {
  return platform::RunProgram(argc, argv, platform::ScreenChoice::kStandardIo, ApplyformMain);
}
