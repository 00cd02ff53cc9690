// The two BIOS video services the programs use: cursor shape and window scroll.
#pragma once

#include <cstdint>

namespace bios {

// Service 01h: high byte the start scan line (bit 5 set hides the cursor), low
// byte the end scan line.
void SetCursorShape(std::uint16_t shape);
std::uint16_t CursorShape();
constexpr std::uint16_t kPowerOnCursorShape = 0x0607;

// A cursor is seen when bit 5 of the start line is clear and start <= end.
bool CursorVisible(std::uint16_t shape);

// Services 06h and 07h: scroll the rectangle (0-based rows and columns,
// inclusive) up or down by `lines`, filling the entering rows with spaces in
// `attr`. Zero lines, or more than the rectangle holds, blank it all.
void ScrollUp(int lines, std::uint8_t attr, int top, int left, int bottom, int right);
void ScrollDown(int lines, std::uint8_t attr, int top, int left, int bottom, int right);

}  // namespace bios
