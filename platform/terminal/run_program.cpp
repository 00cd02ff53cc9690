#include "program.h"

#include "console.h"
#include "console_backend.h"
#include "headless_backend.h"

namespace platform {

int RunProgram(int argc, char** argv, ScreenChoice /*screen*/, int (*body)(int, char**)) {
  console::Headless().SetWhenKeysRunDry(console::HeadlessBackend::WhenKeysRunDry::kBreak);
  int code = 0;
  try {
    code = body(argc, argv);
    console::Flush();
  } catch (const ProgramExit& exit) {
    code = exit.code;
  }
  console::CurrentBackend().Restore();
  return code;
}

}  // namespace platform
