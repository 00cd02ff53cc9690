#include "pipe_writer.h"

#include <cstdint>

#include "console.h"

namespace {

char FoldToUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void PerformCode(char first, char second) {
  first = FoldToUpper(first);
  second = FoldToUpper(second);
  if (IsDigit(first) && IsDigit(second)) {
    const int number = (first - '0') * 10 + (second - '0');
    if (number >= 1 && number <= 15) {
      console::TextColor(number);
    } else if (number >= 20 && number <= 27) {
      console::TextBackground(number - 20);
    }
    return;
  }
  if (first == 'C' && second == 'R') {
    console::NewLine();
    return;
  }
  if (first == 'D') {
    switch (second) {
      case '1': console::Delay(50); break;
      case '2': console::Delay(90); break;
      case '3': console::Delay(130); break;
      case '4': console::Delay(170); break;
      default: break;
    }
  }
}

}  // namespace

void WritePiped(String255 text) {
  const std::size_t length = text.Length();
  std::size_t position = 0;
  while (position < length) {
    const char c = text[position];
    if (c != '|') {
      // One character at a time, so a wait code shows what came before it.
      console::Write(static_cast<std::uint8_t>(c));
      ++position;
      continue;
    }
    if (length - position < 3) break;
    PerformCode(text[position + 1], text[position + 2]);
    position += 3;
  }
}
