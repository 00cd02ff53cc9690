#include "block_letters.h"

#include "block_font.h"

namespace demo {
namespace {

constexpr int kPixelWidth = 2;
constexpr int kGap = 1;

const art::Bitmap* Glyph(char c) { return art::FindLetter(c, art::FontSize::kPack); }

int GlyphWidth(char c) {
  const art::Bitmap* glyph = Glyph(c);
  if (glyph == nullptr) return 3;  // a space
  return static_cast<int>(glyph->front().size());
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
      if (const art::Bitmap* glyph = Glyph(c)) {
        for (int py = 0; py < kBlockLetterHeight; ++py) {
          const std::string_view line = (*glyph)[static_cast<std::size_t>(py)];
          for (int px = 0; px < static_cast<int>(line.size()); ++px) {
            if (line[static_cast<std::size_t>(px)] != '#') continue;
            for (int k = 0; k < kPixelWidth; ++k) {
              const int cx = x + px * kPixelWidth + k;
              if (pass == 0) {
                canvas.Put(cx + 1, row + py + 1, 0xB0, Colour(shadow));
              } else {
                canvas.Put(cx, row + py, 0xDB, Colour(gradient[static_cast<std::size_t>(py)]));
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
