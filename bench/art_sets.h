// The real ANSI art both emulator benchmarks draw, from the folder QBX_ART_DIR
// names (the shared art folder beside the project when unset), in three sets:
// short: every file up to where it would first scroll the 80x25 screen (its
// first screenful; most real art is taller than the screen); scrolling: the
// whole files that scroll it; large: one file of 1 MiB, all the art end to
// end. Each file counts up to its 0x1A, as the door shows it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace bench {

struct ArtSet {
  std::string name;                // "short", "scrolling" or "large"
  std::vector<std::string> files;  // drawn one after the other
  std::size_t Bytes() const;
};

std::string ArtDirectory();
// The three sets in that order; a set the folder has no file for is empty.
std::vector<ArtSet> LoadArtSets();

// How many bytes of `art`, drawn from the top of a blank 80x25 screen, come
// before the first that scrolls it (npos: none does), by the cursor's row
// alone: line feeds, wraps after column 80, cursor moves.
std::size_t FirstScreenLength(std::string_view art);

}  // namespace bench
