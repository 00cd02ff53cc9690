// The six stored screens of applyform, in the crunched encoding, and the
// operations that draw them straight into text video memory.
#pragma once

#include <cstdint>

// Decodes `count` bytes of crunched data into video memory from the cell at
// (column, row). Does not clear, move the cursor or change the console colours.
void DecodeCrunched(const std::uint8_t* data, int column, int row, std::uint16_t count);

void DrawBannerScreen();         // 686 bytes
void DrawFormScreen();           // 694 bytes
void DrawTitleScreen();          // 1524 bytes
void DrawStatementScreen();      // 1733 bytes
void DrawUploadSamplesScreen();  // 1459 bytes
void DrawUploadScreen();         // 1368 bytes

struct StoredScreen {
  const char* name;
  const std::uint8_t* data;
  std::uint16_t count;
};
// All six, for tests and tools.
const StoredScreen* StoredScreens();
constexpr int kStoredScreenCount = 6;
