// The demo door's art: its background screen and three ANSI art packs of our
// own, with the files each pack holds.
#pragma once

#include <string>
#include <vector>

namespace demo {

struct PackMember {
  std::string name;   // may hold a directory part, as zip stores it
  std::string bytes;
};

struct DemoPack {
  std::string file_name;    // the archive's name, 8.3
  std::string description;  // the pack menu's line, at most 60 characters
  std::vector<PackMember> members;
};

// pakshow.ans: title, frame and key help; rows 16 to 21 from column 6 and
// row 23 from column 25 stay empty for the door.
std::string PakshowScreen();

std::vector<DemoPack> DemoPacks();

// The pieces, one per file (pack_*.cpp).
PackMember QbxLogo();
PackMember KorvhausAd();
PackMember MemberRoster();
PackMember MordantNote();
PackMember TributeLumena();
PackMember TributeSkorn();
PackMember TributeMazefire();

// Small non-ANSI members: a real GIF picture and a real DOS program, for the
// door's exclusions to hold back.
std::string TinyGif();
std::string TinyDosExe(const std::string& message);

}  // namespace demo
