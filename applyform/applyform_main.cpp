#include "applyform_main.h"

#include "console.h"
#include "crunched_screens.h"
#include "form_engine.h"
#include "palette_fader.h"
#include "pipe_writer.h"
#include "position_menu.h"
#include "screen_change.h"

namespace {

constexpr int kTitleLineShownMs = 1000;

}  // namespace

int ApplyformMain(int /*argc*/, char** /*argv*/) {
  WritePiped(kTitleLineText);
  WritePiped(kTitleAuthorText);
  console::Delay(kTitleLineShownMs);
  // Any key: the first byte of an extended key is taken here, its scan code
  // is left for the menu.
  ReadLastKey();
  console::TextBackground(0);
  ChangeScreenWithFades([] {
    DrawTitleScreen();
    HideCursor();
  });
  RunPositionMenu();
}

void ResetApplyform() {
  ResetPaletteFader();
  ResetFormEngine();
  ResetPositionMenu();
}
