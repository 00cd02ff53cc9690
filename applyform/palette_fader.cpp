#include "palette_fader.h"

#include "bios_video.h"
#include "console.h"
#include "vga_dac.h"

namespace {

std::array<DacEntry, kFadedEntries> saved_palette{};

std::uint8_t Scaled(std::uint8_t component, int level) {
  // At most 63 * 63 = 3969, so the product never overflows 16 bits.
  const auto product = static_cast<std::uint16_t>(component * level);
  return static_cast<std::uint8_t>(product / kTopFadeLevel);
}

}  // namespace

DacEntry ReadDacEntry(int index) {
  vga::OutPort(vga::kDacReadIndex, static_cast<std::uint8_t>(index));
  DacEntry entry;
  entry.red = vga::InPort(vga::kDacData);
  entry.green = vga::InPort(vga::kDacData);
  entry.blue = vga::InPort(vga::kDacData);
  return entry;
}

void WriteDacEntry(int index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  vga::OutPort(vga::kDacWriteIndex, static_cast<std::uint8_t>(index));
  vga::OutPort(vga::kDacData, red);
  vga::OutPort(vga::kDacData, green);
  vga::OutPort(vga::kDacData, blue);
}

void SetFadeLevel(int level) {
  for (int index = 0; index < kFadedEntries; ++index) {
    const DacEntry& saved = saved_palette[index];
    WriteDacEntry(index, Scaled(saved.red, level), Scaled(saved.green, level), Scaled(saved.blue, level));
  }
}

void FadeIn(std::uint16_t step_delay_ms) {
  for (int level = 0; level <= kTopFadeLevel; ++level) {
    SetFadeLevel(level);
    console::Delay(step_delay_ms);
  }
}

void FadeOut(std::uint16_t step_delay_ms) {
  for (int index = 0; index < kFadedEntries; ++index) saved_palette[index] = ReadDacEntry(index);
  for (int level = kTopFadeLevel; level >= 0; --level) {
    SetFadeLevel(level);
    console::Delay(step_delay_ms);
  }
}

void HideCursor() { bios::SetCursorShape(kHiddenCursorShape); }
void ShowCursor() { bios::SetCursorShape(kShownCursorShape); }

const std::array<DacEntry, kFadedEntries>& SavedPalette() { return saved_palette; }
void ResetPaletteFader() { saved_palette = {}; }
