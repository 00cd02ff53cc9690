#include "line_editor.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "bios_video.h"
#include "console.h"

namespace packedit {
namespace {

constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kEnter = 13;
constexpr std::uint16_t kEditCursorShape = 0x0607;
constexpr std::uint16_t kNoCursorShape = 0x1400;

bool Accepted(std::uint8_t key) { return key == kBackspace || key == kEnter || (key >= 32 && key <= 254); }

// Every other key, extended keys included, is read and has no effect.
std::uint8_t ReadAcceptedKey() {
  for (;;) {
    const KeyCode code = ReadKeyCode();
    if (Accepted(code.key)) return code.key;
  }
}

// The cells of the edit field: from the column where the edit began to the
// one before the row's last. The cursor may stand in the last column, but a
// character written there would wrap the cursor to the next row (and on the
// bottom row scroll the screen), so a value too long for the cells shows its end.
class EditField {
 public:
  EditField() : column_(console::WhereX()), row_(console::WhereY()) {
    const console::WindowRect window = console::CurrentWindow();
    const int width = window.right - window.left + 1;
    cells_ = static_cast<std::size_t>(std::max(width - column_, 0));
  }

  // Shows the end of `value` that fits and puts the cursor behind it. Only
  // cells that change are written, so typing at the end writes the one key
  // and Backspace blanks the one cell, as on a field that never scrolls.
  void Show(std::string_view value) {
    const std::string_view tail = value.substr(value.size() > cells_ ? value.size() - cells_ : 0);
    const std::size_t span = std::max(tail.size(), shown_);
    for (std::size_t i = 0; i < span; ++i) {
      const char want = i < tail.size() ? tail[i] : ' ';
      if (i < shown_ && text_[i] == want) continue;
      console::GotoXY(column_ + static_cast<int>(i), row_);
      console::Write(static_cast<std::uint8_t>(want));
    }
    std::copy(tail.begin(), tail.end(), text_);
    shown_ = tail.size();
    console::GotoXY(column_ + static_cast<int>(shown_), row_);
  }

 private:
  int column_;
  int row_;
  std::size_t cells_;
  std::size_t shown_ = 0;              // cells from column_ that show this edit's characters
  char text_[console::kColumns] = {};  // what they show
};

}  // namespace

KeyCode ReadKeyCode() {
  const std::uint8_t key = console::ReadKey();
  if (key != 0) return KeyCode{key, 0};
  return KeyCode{0, console::ReadKey()};
}

void ShowEditCursor() { bios::SetCursorShape(kEditCursorShape); }
void HideEditCursor() { bios::SetCursorShape(kNoCursorShape); }

String255 EditLine(String255 value, std::uint8_t limit) {
  ShowEditCursor();
  EditField field;
  field.Show(value.View());

  std::uint8_t key = ReadAcceptedKey();
  if (key == kEnter) {
    HideEditCursor();
    return value;
  }
  if (key == kBackspace) {
    if (!value.Empty()) value.Assign(value.View().substr(0, value.Length() - 1));
  } else {
    const char typed = static_cast<char>(key);
    value.Assign(std::string_view(&typed, 1));
  }
  field.Show(value.View());

  for (;;) {
    key = ReadAcceptedKey();
    if (key == kEnter) break;
    if (key == kBackspace) {
      if (value.Empty()) continue;
      value.Assign(value.View().substr(0, value.Length() - 1));
    } else {
      if (value.Length() >= limit) continue;
      value.Append(static_cast<char>(key));
    }
    field.Show(value.View());
  }
  HideEditCursor();
  return value;
}

}  // namespace packedit
