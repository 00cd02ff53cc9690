#include "console.h"
#include "program.h"

namespace platform {

void Exit(int code) {
  console::Flush();
  throw ProgramExit{code};
}

}  // namespace platform
