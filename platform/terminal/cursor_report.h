// Where the terminal's cursor stands: the question (DSR 6) and the answer
// (ESC [ row ; column R) found among key bytes that came in meanwhile. Pure.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace terminal {

inline constexpr std::string_view kCursorQuery = "\x1B[6n";

struct CursorReport {
  int row;  // 1-based, as the terminal counts
  int column;
};

// Takes the first complete answer out of `bytes`, leaving what was typed
// before and after it; nothing (and `bytes` as it was) when none is whole yet.
std::optional<CursorReport> TakeCursorReport(std::string& bytes);

}  // namespace terminal
