// Text files as the programs use them: lines ended by CR LF, no end-of-file
// mark. Failures end the program with the runtime error, as nothing checks them.
#pragma once

#include <cstddef>
#include <string_view>

#include "dos_file.h"

namespace dos {

class TextFile {
 public:
  void Rewrite(std::string_view name);  // create or truncate, for writing
  void Reset(std::string_view name);    // open for reading only
  void Write(std::string_view text);
  void WriteLn(std::string_view text = {});
  // The next byte; false at the physical end of the file. Inline: files are
  // shown a byte at a time.
  bool ReadChar(char* c) {
    if (pos_ == fill_ && !Refill()) return false;
    *c = buffer_[pos_++];
    return true;
  }
  // The bytes read ahead from the file and not taken yet; Take(n) takes the
  // first n of them, as n calls of ReadChar would.
  std::string_view Buffered() const { return {buffer_ + pos_, fill_ - pos_}; }
  void Take(std::size_t count) { pos_ += count; }
  void Close();

 private:
  void FlushOutput();
  bool Refill();  // false at the physical end
  File file_;
  char buffer_[4096];
  std::size_t fill_ = 0;
  std::size_t pos_ = 0;
  bool writing_ = false;
};

}  // namespace dos
