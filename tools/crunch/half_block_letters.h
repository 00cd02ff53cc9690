// Pixel letters for the logos, drawn on the half-cell grid: one column and
// half a row of the text screen per pixel, so the strokes render as full,
// upper and lower half blocks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace art {

using Bitmap = std::vector<std::string>;  // rows of '#' (set) and '.' (empty)

enum class FontSize {
  kLarge,  // 14 pixels (7 rows) tall
  kSmall,  // 10 pixels (5 rows) tall
};

// The word in block letters, `gap` empty columns between letters. Knows the
// letters of the group's name.
Bitmap Word(std::string_view letters, FontSize size, int gap = 1);

}  // namespace art
