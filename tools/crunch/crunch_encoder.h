// Turns a screen image into the crunched encoding of a stored screen, at an
// exact byte count: rows end with a row code (100 in all, the last 75 moving
// on past the screen), colours are set before the first character, and no
// blink or padding codes are used. The count is reached by choosing how each
// run of equal cells is written (a run code, literal characters, or a run
// code followed by literal characters); when no choice reaches it, the
// encoder fails and says how far off the art is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "screen_image.h"

namespace crunch {

constexpr int kRowCodes = 100;

struct CrunchError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct CrunchRange {
  std::size_t smallest;  // every run in its shortest form
  std::size_t largest;   // every run in its longest form
};
CrunchRange CrunchedSizes(const ScreenImage& image);  // throws CrunchError

// Throws CrunchError when the image cannot be crunched (a not-drawn cell
// before a drawn one in the same row, a blinking cell) or cannot be crunched
// into exactly `target` bytes.
std::vector<std::uint8_t> Crunch(const ScreenImage& image, std::size_t target);

}  // namespace crunch
