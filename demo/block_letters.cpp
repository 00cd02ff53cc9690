#include "block_letters.h"

#include <map>

namespace demo {
namespace {

constexpr int kPixelWidth = 2;
constexpr int kGap = 1;

using Glyph = std::array<const char*, kBlockLetterHeight>;

const std::map<char, Glyph>& Font() {
  static const std::map<char, Glyph> font = {
      {'A', {".###.", "#...#", "#####", "#...#", "#...#"}},
      {'B', {"####.", "#...#", "####.", "#...#", "####."}},
      {'C', {".####", "#....", "#....", "#....", ".####"}},
      {'D', {"####.", "#...#", "#...#", "#...#", "####."}},
      {'E', {"#####", "#....", "####.", "#....", "#####"}},
      {'F', {"#####", "#....", "####.", "#....", "#...."}},
      {'G', {".####", "#....", "#..##", "#...#", ".####"}},
      {'H', {"#...#", "#...#", "#####", "#...#", "#...#"}},
      {'I', {"###", ".#.", ".#.", ".#.", "###"}},
      {'K', {"#...#", "#..#.", "###..", "#..#.", "#...#"}},
      {'L', {"#....", "#....", "#....", "#....", "#####"}},
      {'M', {"#...#", "##.##", "#.#.#", "#...#", "#...#"}},
      {'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#"}},
      {'O', {".###.", "#...#", "#...#", "#...#", ".###."}},
      {'P', {"####.", "#...#", "####.", "#....", "#...."}},
      {'Q', {".###.", "#...#", "#.#.#", "#..#.", ".##.#"}},
      {'R', {"####.", "#...#", "####.", "#..#.", "#...#"}},
      {'S', {".####", "#....", ".###.", "....#", "####."}},
      {'T', {"#####", "..#..", "..#..", "..#..", "..#.."}},
      {'U', {"#...#", "#...#", "#...#", "#...#", ".###."}},
      {'V', {"#...#", "#...#", "#...#", ".#.#.", "..#.."}},
      {'W', {"#...#", "#...#", "#.#.#", "##.##", "#...#"}},
      {'X', {"#...#", ".#.#.", "..#..", ".#.#.", "#...#"}},
      {'Y', {"#...#", ".#.#.", "..#..", "..#..", "..#.."}},
      {'Z', {"#####", "...#.", "..#..", ".#...", "#####"}},
      {'q', {".###", "#..#", "#..#", ".###", "...#"}},
      {'i', {".", "#", "#", "#", "#"}},
      {'#', {".#.#.", "#####", ".#.#.", "#####", ".#.#."}},
      {'1', {".#", "##", ".#", ".#", ".#"}},
      {'2', {"###.", "...#", ".##.", "#...", "####"}},
      {'3', {"###.", "...#", ".##.", "...#", "###."}},
      {'6', {".##.", "#...", "###.", "#..#", ".##."}},
      {'9', {".##.", "#..#", ".###", "...#", ".##."}},
  };
  return font;
}

int GlyphWidth(char c) {
  const auto it = Font().find(c);
  if (it == Font().end()) return 3;  // a space
  return static_cast<int>(std::string_view(it->second[0]).size());
}

}  // namespace

int BlockTextWidth(std::string_view text) {
  int width = 0;
  for (char c : text) width += GlyphWidth(c) * kPixelWidth + kGap;
  return text.empty() ? 0 : width - kGap;
}

void DrawBlockText(Canvas& canvas, int column, int row, std::string_view text,
                   const std::array<int, kBlockLetterHeight>& gradient, int shadow) {
  // Shadows first, so the letters cover the parts that fall under them.
  for (int pass = 0; pass < 2; ++pass) {
    int x = column;
    for (char c : text) {
      const auto it = Font().find(c);
      if (it != Font().end()) {
        for (int py = 0; py < kBlockLetterHeight; ++py) {
          const std::string_view line = it->second[static_cast<std::size_t>(py)];
          for (int px = 0; px < static_cast<int>(line.size()); ++px) {
            if (line[static_cast<std::size_t>(px)] != '#') continue;
            for (int k = 0; k < kPixelWidth; ++k) {
              const int cx = x + px * kPixelWidth + k;
              if (pass == 0) {
                canvas.Put(cx + 1, row + py + 1, 0xB0, shadow);
              } else {
                canvas.Put(cx, row + py, 0xDB, gradient[static_cast<std::size_t>(py)]);
              }
            }
          }
        }
      }
      x += GlyphWidth(c) * kPixelWidth + kGap;
    }
  }
}

void DrawBlockTextCentered(Canvas& canvas, int row, std::string_view text,
                           const std::array<int, kBlockLetterHeight>& gradient, int shadow) {
  DrawBlockText(canvas, 1 + (kCanvasWidth - BlockTextWidth(text)) / 2, row, text, gradient, shadow);
}

}  // namespace demo
