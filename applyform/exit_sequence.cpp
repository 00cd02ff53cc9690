#include "exit_sequence.h"

#include <string_view>

#include "console.h"
#include "palette_fader.h"
#include "pipe_writer.h"
#include "program.h"
#include "screen_change.h"

namespace {

constexpr int kCreditsShownMs = 1000;

constexpr std::string_view kCredits[] = {
    "|08C|03o|11d|15ed in full by|08: |08Z|03y|11p|15h|11r|03a|08x ",
    "|08.|03qUORBEX|08.|03mAZEFiRE|08.|03sKORN|08.|03lUMENA|CR|CR",
    "|08G|03r|11e|15ets to|08: |03Nullpoint, Grimsby, Echolalia, Kaptain Vek, Sable,|CR",
    "           Dr. Fuzz, Moth, Quillon, Rogue Penguin, Static Nun|CR",
};

}  // namespace

void RunExitSequence() {
  ChangeScreenWithFades([] {
    for (std::string_view text : kCredits) WritePiped(text);
  });
  console::Delay(kCreditsShownMs);
  ShowCursor();
  platform::Exit(0);
}
