// What pkunzip.exe tells whoever ran it, a line at a time on one of its
// descriptors (standard error). A writer of its own and not an iostream:
// the C++ streams and their locales would more than double the code the
// program maps for every pack the door opens.
#pragma once

#include <charconv>
#include <string>
#include <string_view>
#include <type_traits>

namespace pkunzip {

class Messages {
 public:
  explicit Messages(int fd) : fd_(fd) {}  // -1: nowhere
  ~Messages() { Flush(); }
  Messages(const Messages&) = delete;
  Messages& operator=(const Messages&) = delete;

  // Each whole line goes out as soon as its end is added.
  Messages& operator<<(std::string_view text);
  Messages& operator<<(const char* text) { return *this << std::string_view(text); }
  Messages& operator<<(const std::string& text) { return *this << std::string_view(text); }
  Messages& operator<<(char c) { return *this << std::string_view(&c, 1); }
  template <typename Number>
    requires std::is_integral_v<Number>
  Messages& operator<<(Number number) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    return *this << std::string_view(digits, static_cast<std::size_t>(end - digits));
  }

  // What is held back of a line without its end goes out too.
  void Flush();

 private:
  int fd_;
  std::string pending_;
};

}  // namespace pkunzip
