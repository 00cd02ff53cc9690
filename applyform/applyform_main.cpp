#include "applyform_main.h"

#include "console.h"
#include "crunched_screens.h"
#include "form_engine.h"
#include "palette_fader.h"
#include "pipe_writer.h"
#include "position_menu.h"

namespace {

constexpr std::uint16_t kFadeStepMs = 8;
constexpr int kTitleLineShownMs = 1000;

}  // namespace

int ApplyformMain(int /*argc*/, char** /*argv*/) {
  WritePiped(kTitleLineText);
  WritePiped(kTitleAuthorText);
  console::Delay(kTitleLineShownMs);
  // Any key: the first byte of an extended key is taken here, its scan code
  // is left for the menu.
  ReadLastKey();
  FadeOut(kFadeStepMs);
  console::TextBackground(0);
  console::ClrScr();
  DrawTitleScreen();
  HideCursor();
  RunPositionMenu();
}

void ResetApplyform() {
  ResetPaletteFader();
  ResetFormEngine();
  ResetPositionMenu();
}
