#include "screen_change.h"

#include <cstdint>

#include "console.h"
#include "palette_fader.h"

namespace {

// 64 steps each way: about half a second per fade.
constexpr std::uint16_t kFadeStepMs = 8;

}  // namespace

void ChangeScreenWithFades(void (*draw_next)()) {
  FadeOut(kFadeStepMs);
  console::ClrScr();
  draw_next();
  FadeIn(kFadeStepMs);
}
