#include "dos_text_file.h"

#include <cstring>

#include "dos_error.h"

namespace dos {

void TextFile::Rewrite(std::string_view name) {
  fill_ = pos_ = 0;
  writing_ = true;
  Check(file_.Create(name));
}

void TextFile::Reset(std::string_view name) {
  fill_ = pos_ = 0;
  writing_ = false;
  Check(file_.Open(name, Access::kReadOnly));
}

void TextFile::Write(std::string_view text) {
  while (!text.empty()) {
    if (fill_ == sizeof(buffer_)) FlushOutput();
    const std::size_t n = std::min(text.size(), sizeof(buffer_) - fill_);
    std::memcpy(buffer_ + fill_, text.data(), n);
    fill_ += n;
    text.remove_prefix(n);
  }
}

void TextFile::WriteLn(std::string_view text) {
  Write(text);
  Write("\r\n");
}

void TextFile::FlushOutput() {
  if (fill_ == 0) return;
  const std::size_t n = fill_;
  fill_ = 0;
  Check(file_.Write(buffer_, n));
}

bool TextFile::Refill() {
  pos_ = fill_ = 0;
  Check(file_.Read(buffer_, sizeof(buffer_), &fill_));
  return fill_ != 0;
}

void TextFile::Close() {
  if (writing_) FlushOutput();
  fill_ = pos_ = 0;
  Check(file_.Close());
}

}  // namespace dos
