#include "position_menu.h"

#include "application_forms.h"
#include "console.h"
#include "crunched_screens.h"
#include "exit_sequence.h"
#include "information_page.h"
#include "palette_fader.h"
#include "pipe_writer.h"
#include "screen_change.h"

namespace {

constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kNextEntryKey = 'M';  // also the Right arrow's scan code
constexpr std::uint8_t kPreviousEntryKey = 'K';  // also the Left arrow's

// One text per highlighted entry; each leaves foreground 6 on background 0.
constexpr std::string_view kBarTexts[kMenuEntries] = {
    "|26|14 Modding Position |20|06 Artist  Coder  Distro Site  Information  Exit ",
    "|20|06 Modding Position |26|14 Artist |20|06 Coder  Distro Site  Information  Exit ",
    "|20|06 Modding Position  Artist |26|14 Coder |20|06 Distro Site  Information  Exit ",
    "|20|06 Modding Position  Artist  Coder |26|14 Distro Site |20|06 Information  Exit ",
    "|20|06 Modding Position  Artist  Coder  Distro Site |26|14 Information |20|06 Exit ",
    "|20|06 Modding Position  Artist  Coder  Distro Site  Information |26|14 Exit |20|06",
};

constexpr Position kEntryPositions[] = {
    Position::kModdingPosition, Position::kArtist, Position::kCoder, Position::kDistroSite,
};

MenuState menu;

// The menu loop: redraws the backdrop and the bar on every key, until Enter.
int ChooseEntry() {
  for (;;) {
    DrawTitleScreen();
    console::GotoXY(kMenuColumn, kMenuRow);
    WritePiped(BarText(menu.highlighted));
    switch (ReadLastKey()) {
      case kNextEntryKey:
        menu.highlighted = menu.highlighted % kMenuEntries + 1;
        break;
      case kPreviousEntryKey:
        menu.highlighted = (menu.highlighted + kMenuEntries - 2) % kMenuEntries + 1;
        break;
      case kEnter:
        return menu.highlighted;
      default:
        break;
    }
  }
}

void ShowInformationEntry() {
  console::ClrScr();
  DrawBannerScreen();
  ShowInformation();
  HideCursor();
  ReadLastKey();
  // Nothing to draw while dark: the menu draws the title at the full palette.
  ChangeScreenWithFades([] {});
}

[[noreturn]] void RunPosition(Position position) {
  menu.chosen = position;
  RunApplicationForm(*FormOfPosition(position));
  const bool with_samples = position == Position::kArtist || position == Position::kCoder;
  ChangeScreenWithFades(with_samples ? DrawUploadSamplesScreen : DrawUploadScreen);
  ReadLastKey();
  RunExitSequence();
}

}  // namespace

std::string_view BarText(int highlighted) { return kBarTexts[highlighted - 1]; }

const MenuState& CurrentMenuState() { return menu; }
void ResetPositionMenu() { menu = MenuState{}; }

std::uint8_t ReadLastKey() {
  menu.last_key = console::ReadKey();
  return menu.last_key;
}

void RunPositionMenu() {
  for (;;) {
    menu.chosen = Position::kNone;
    menu.highlighted = 1;
    const int entry = ChooseEntry();
    if (entry == kInformationEntry) {
      ShowInformationEntry();
    } else if (entry == kExitEntry) {
      RunExitSequence();
    } else {
      RunPosition(kEntryPositions[entry - 1]);
    }
  }
}
