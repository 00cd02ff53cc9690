#include "vga_dac.h"

namespace vga {
namespace {

struct DacState {
  Rgb entries[256];
  std::uint8_t read_index = 0;
  int read_component = 0;
  std::uint8_t write_index = 0;
  int write_component = 0;
  std::uint8_t latch[3] = {};
  bool last_access_was_read = false;
  std::uint32_t changes = 0;
};

DacState dac;

constexpr int kTextColorEntries[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

// The 64-colour block of the EGA-compatible text modes: index bits 00rgbRGB,
// a primary bit worth 42, a secondary one 21.
Rgb EgaColor(int i) {
  auto level = [i](int primary_bit, int secondary_bit) {
    return static_cast<std::uint8_t>(((i >> primary_bit) & 1) * 42 + ((i >> secondary_bit) & 1) * 21);
  };
  return Rgb{level(2, 5), level(1, 4), level(0, 3)};
}

}  // namespace

void Reset() {
  dac = DacState{};
  // Entries 64-255 are never shown in text mode; they start as copies of the
  // 64-colour block.
  for (int i = 0; i < 256; ++i) dac.entries[i] = EgaColor(i & 63);
}

void OutPort(std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case kDacReadIndex:
      dac.read_index = value;
      dac.read_component = 0;
      dac.last_access_was_read = true;
      break;
    case kDacWriteIndex:
      dac.write_index = value;
      dac.write_component = 0;
      dac.last_access_was_read = false;
      break;
    case kDacData: {
      // The hardware latches red and green and changes the entry with the
      // third write, then moves on to the next index.
      dac.latch[dac.write_component++] = value & 0x3F;
      if (dac.write_component == 3) {
        Rgb& entry = dac.entries[dac.write_index];
        const Rgb next{dac.latch[0], dac.latch[1], dac.latch[2]};
        if (!(entry == next)) {
          entry = next;
          ++dac.changes;
        }
        ++dac.write_index;
        dac.write_component = 0;
      }
      break;
    }
    default:
      break;
  }
}

std::uint8_t InPort(std::uint16_t port) {
  switch (port) {
    case kDacData: {
      const Rgb& entry = dac.entries[dac.read_index];
      const std::uint8_t parts[3] = {entry.red, entry.green, entry.blue};
      const std::uint8_t value = parts[dac.read_component++];
      if (dac.read_component == 3) {
        ++dac.read_index;
        dac.read_component = 0;
      }
      return value;
    }
    case kDacReadIndex:  // the DAC state register: 3 after a read index, 0 after a write index
      return dac.last_access_was_read ? 3 : 0;
    case kDacWriteIndex:
      return dac.write_index;
    default:
      return 0xFF;
  }
}

Rgb Entry(int index) { return dac.entries[index & 0xFF]; }
int TextColorEntry(int color) { return kTextColorEntries[color & 15]; }
Rgb TextColorRgb(int color) { return Entry(TextColorEntry(color)); }
std::uint32_t ChangeCount() { return dac.changes; }

namespace {
// The display is powered on with the standard palette.
const bool initialised = (Reset(), true);
}  // namespace

}  // namespace vga
