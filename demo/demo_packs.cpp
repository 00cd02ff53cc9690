#include "demo_art.h"

namespace demo {

std::vector<DemoPack> DemoPacks() {
  return {
      {"QBX-9601.ZIP",
       "qUORBEX pack #1 - the logo and the Korvhaus WHQ advert",
       {QbxLogo(), KorvhausAd(),
        {"FILE_ID.DIZ", "qUORBEX ANSi pack #1 (winter 1996)\r\nlogo, WHQ advert\r\n"},
        {"QBXLOGO.GIF", TinyGif()}}},
      {"QBX-9602.ZIP",
       "qUORBEX pack #2 - member roster, greets and a note",
       {MemberRoster(), MordantNote(), {"QBXINFO.EXE", TinyDosExe("qUORBEX pack #2")}}},
      {"QBX-9603.ZIP",
       "qUORBEX pack #3 - tributes to mAZEFiRE, sKORN and lUMENA",
       {TributeLumena(), TributeSkorn(), TributeMazefire(),
        {"README.TXT", "Three tributes from qUORBEX. One has a long name in a folder.\r\n"}}},
  };
}

}  // namespace demo
