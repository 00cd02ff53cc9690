#include "printable.h"

namespace pkunzip {
namespace {

// The length of the well-formed UTF-8 sequence at text[at], or 0.
std::size_t Utf8Length(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4;
  if (length == 0 || at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
  }
  return length;
}

void AppendEscaped(unsigned char c, std::string& out) {
  static const char kHex[] = "0123456789ABCDEF";
  out += "\\x";
  out += kHex[c >> 4];
  out += kHex[c & 0xF];
}

}  // namespace

std::string Printable(std::string_view text, bool keep_newlines) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c < 0x20 || c == 0x7F) {
      if (c == '\n' && keep_newlines) out += '\n';
      else AppendEscaped(c, out);
      ++at;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++at;
    } else if (const std::size_t length = Utf8Length(text, at); length != 0) {
      const auto second = static_cast<unsigned char>(text[at + 1]);
      if (c == 0xC2 && second <= 0x9F) {
        AppendEscaped(c, out);
        AppendEscaped(second, out);
      } else {
        out.append(text.substr(at, length));
      }
      at += length;
    } else {
      if (c <= 0x9F) AppendEscaped(c, out);
      else out += static_cast<char>(c);
      ++at;
    }
  }
  return out;
}

}  // namespace pkunzip
