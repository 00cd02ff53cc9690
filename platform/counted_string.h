// A string of fixed capacity N, held as one length byte and N character bytes,
// the way the programs store text in memory and in record files.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

template <std::size_t N>
struct CountedString {
  static_assert(N >= 1 && N <= 255, "a counted string holds 1 to 255 characters");
  static constexpr std::size_t kCapacity = N;
  static constexpr std::size_t kRawSize = N + 1;

  // The length byte as stored. A record read from a file may hold any value
  // here; everything that reads the characters clamps it to the capacity.
  std::uint8_t length = 0;
  char chars[N] = {};

  CountedString() = default;
  CountedString(std::string_view text) { Assign(text); }  // NOLINT: implicit on purpose
  CountedString(const char* text) : CountedString(std::string_view(text)) {}  // NOLINT
  template <std::size_t M>
  CountedString(const CountedString<M>& other) {  // NOLINT: cuts like an assignment
    Assign(other.View());
  }

  std::size_t Length() const { return std::min<std::size_t>(length, N); }
  bool Empty() const { return Length() == 0; }
  std::string_view View() const { return std::string_view(chars, Length()); }
  std::string Str() const { return std::string(View()); }

  // Assignment and concatenation cut at the capacity. The bytes behind the
  // new length keep what they held, as on the original platform.
  void Assign(std::string_view text) {
    const std::size_t n = std::min(text.size(), N);
    std::memmove(chars, text.data(), n);
    length = static_cast<std::uint8_t>(n);
  }
  void Append(std::string_view text) {
    const std::size_t have = Length();
    const std::size_t n = std::min(text.size(), N - have);
    std::memmove(chars + have, text.data(), n);
    length = static_cast<std::uint8_t>(have + n);
  }
  void Append(char c) { Append(std::string_view(&c, 1)); }

  CountedString& operator=(std::string_view text) {
    Assign(text);
    return *this;
  }
  CountedString& operator=(const char* text) { return *this = std::string_view(text); }
  CountedString& operator+=(std::string_view text) {
    Append(text);
    return *this;
  }
  char operator[](std::size_t i) const { return chars[i]; }

  // The N + 1 bytes exactly as a record file holds them.
  const std::uint8_t* Raw() const { return reinterpret_cast<const std::uint8_t*>(this); }
  std::uint8_t* Raw() { return reinterpret_cast<std::uint8_t*>(this); }

  friend bool operator==(const CountedString& a, std::string_view b) { return a.View() == b; }
};

using String255 = CountedString<255>;

static_assert(sizeof(CountedString<60>) == 61);
static_assert(sizeof(CountedString<255>) == 256);
