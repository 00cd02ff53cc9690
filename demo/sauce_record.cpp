#include "sauce_record.h"

#include <cstdint>
#include <stdexcept>

namespace demo {
namespace {

// A character field: the text padded with spaces to its width.
void AppendField(std::string& out, const std::string& text, std::size_t width) {
  if (text.size() > width) throw std::invalid_argument("SAUCE field too long: " + text);
  out += text;
  out.append(width - text.size(), ' ');
}

void AppendLe(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::string WithSauce(const std::string& art, const SauceInfo& info) {
  if (info.date.size() != 8) throw std::invalid_argument("SAUCE date is CCYYMMDD");
  if (info.comments.size() > 255) throw std::invalid_argument("at most 255 SAUCE comment lines");
  std::string out = art;
  out += '\x1A';
  if (!info.comments.empty()) {
    out += "COMNT";
    for (const std::string& line : info.comments) AppendField(out, line, 64);
  }
  const std::size_t record_start = out.size();
  out += "SAUCE00";
  AppendField(out, info.title, 35);
  AppendField(out, info.author, 20);
  AppendField(out, info.group, 20);
  out += info.date;
  AppendLe(out, static_cast<std::uint32_t>(art.size()), 4);
  out += '\x01';                                    // DataType: character
  out += '\x01';                                    // FileType: ANSi
  AppendLe(out, 80, 2);                             // TInfo1: width
  AppendLe(out, static_cast<std::uint32_t>(info.rows), 2);  // TInfo2: lines
  AppendLe(out, 0, 2);                              // TInfo3
  AppendLe(out, 0, 2);                              // TInfo4
  out += static_cast<char>(info.comments.size());   // Comments
  out += '\x00';                                    // TFlags
  std::string font = "IBM VGA";                     // TInfoS, zero-filled
  font.resize(22, '\0');
  out += font;
  if (out.size() - record_start != 128) throw std::logic_error("SAUCE record is not 128 bytes");
  return out;
}

}  // namespace demo
