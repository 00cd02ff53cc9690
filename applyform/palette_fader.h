// Fades of the VGA palette around every change of screen, and the text
// cursor's shape. Only DAC entries 0-63 are touched: in text mode the sixteen
// colours are shown through entries within that range.
#pragma once

#include <array>
#include <cstdint>

struct DacEntry {
  std::uint8_t red = 0, green = 0, blue = 0;  // 0-63 each
  friend bool operator==(const DacEntry&, const DacEntry&) = default;
};

constexpr int kFadedEntries = 64;
constexpr int kTopFadeLevel = 63;
constexpr std::uint16_t kHiddenCursorShape = 0x2607;
constexpr std::uint16_t kShownCursorShape = 0x0506;

DacEntry ReadDacEntry(int index);
void WriteDacEntry(int index, std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// Writes entries 0-63 as the saved palette scaled by level / 63, truncated.
void SetFadeLevel(int level);
// Levels 0 up to 63, each followed by a wait of step_delay_ms.
void FadeIn(std::uint16_t step_delay_ms);
// Saves entries 0-63, then levels 63 down to 0, each followed by the wait.
void FadeOut(std::uint16_t step_delay_ms);

void HideCursor();
void ShowCursor();

// The palette captured by the last FadeOut, entries 0 to 63.
const std::array<DacEntry, kFadedEntries>& SavedPalette();
// Back to the state before any fade (all black saved), for tests.
void ResetPaletteFader();
