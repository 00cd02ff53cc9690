#include "information_page.h"

#include "console.h"
#include "pipe_writer.h"

namespace {

// Every group of one to three letters of the header rows has its own delay
// code in front, which gives the rows their typed-out look.
constexpr std::string_view kTexts[] = {
    // row 10, column 22: the founders
    "|CR                     |15F|D2o|D3u|D1n|D2de|D3rs|D1:|07 ",
    "|D2Zy|D1ph|D3rax|D1 |15|D2and|D1 |07|D3Mor|D2da|D1nt|CR",
    // row 11, column 6: the seniors
    "     |15|D4S|D2en|D2i|D3or|D1s:|07 ",
    "|D3Kes|D1tr|D2el|15|D1, |07|D2Van|D3ta|D1bl|D2ak|15|D1, ",
    "|07|D3Oz|D2mi|D1um|D2 |15|D3and|D1 |07|D2Tar|D3nw|D1ick|CR",
    // row 12, column 26: the founding date
    "                         |15|D4F|D1o|D3un|D2d|D1ed |D3on|D2:|07 ",
    "|D2Ma|D3rch|D1 |D23rd|15|D1,|07|D3 19|D295|CR",
    // row 13, column 15: the headquarters
    "              |15|D3|D4W|D2or|D2ld |D3H|D2ea|D1d|D3Qu|D2ar|D1t|D2ers|D3:|07 ",
    "|D3Kor|D2vh|D1aus|D2 |15|D1(|07|D3555|15|D2)|07|D1 |D331|D24|15|D1-|07|D315|D292|CR",
    // rows 15 to 20, column 10: the paragraph, 61 characters a line
    "|CR|09         qUORBEX is a  modding crew that makes mods for  the Obv/2 and|CR",
    "         RG BBS  packages. As the group  grows we may branch  out into|CR",
    "         other areas of  the scene too. You  are free to alter  any of|CR",
    "         our mods for  your own board, as long as  you give us credit.|CR",
    "         For a personal  mod made just for your  board, e-mail Zyphrax|CR",
    "         or Mordant on Korvhaus, our world  HQ, and tell us your idea.|CR",
    // row 22, column 47: the signature
    "|CR                                              |15- |07ZX|15/|07MD",
};
static_assert(std::size(kTexts) == kInformationHeaderTexts + kInformationParagraphLines + 1);

constexpr int kPauseBeforeLineMs = 5;

}  // namespace

std::span<const std::string_view> InformationTexts() { return kTexts; }

void ShowInformation() {
  console::GotoXY(1, 9);
  int next = 0;
  while (next < kInformationHeaderTexts) WritePiped(kTexts[next++]);
  WritePiped(kTexts[next++]);  // the paragraph's first line follows at once
  while (next < static_cast<int>(std::size(kTexts))) {
    console::Delay(kPauseBeforeLineMs);
    WritePiped(kTexts[next++]);
  }
}
