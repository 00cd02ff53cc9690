// Telnet input: takes the bytes as they come off the connection, in pieces of
// any size, and separates the caller's data from the protocol. Commands and
// subnegotiations are dropped, IAC IAC is one 0xFF, and CR NUL and CR LF are a
// single CR (the door wants Enter as 13, whatever the client sends).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace fossil::telnet {

constexpr std::uint8_t kSe = 240;
constexpr std::uint8_t kNop = 241;
constexpr std::uint8_t kSb = 250;
constexpr std::uint8_t kWill = 251;
constexpr std::uint8_t kWont = 252;
constexpr std::uint8_t kDo = 253;
constexpr std::uint8_t kDont = 254;
constexpr std::uint8_t kIac = 255;

constexpr std::uint8_t kOptionBinary = 0;
constexpr std::uint8_t kOptionEcho = 1;
constexpr std::uint8_t kOptionSuppressGoAhead = 3;

// A WILL, WONT, DO or DONT from the other side.
struct OptionRequest {
  std::uint8_t verb;
  std::uint8_t option;
  bool operator==(const OptionRequest&) const = default;
};

class Decoder {
 public:
  // Appends the caller's data bytes to `data` and the option requests to
  // `requests`. State carries over to the next call.
  void Feed(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& data,
            std::vector<OptionRequest>& requests);

 private:
  enum class State {
    kData,
    kCommand,          // after IAC
    kOption,           // after IAC WILL/WONT/DO/DONT
    kSubnegotiation,   // after IAC SB, until IAC SE
    kSubnegotiationCommand,  // IAC inside a subnegotiation
  };
  void Data(std::uint8_t byte, std::vector<std::uint8_t>& data);
  void Command(std::uint8_t byte, std::vector<std::uint8_t>& data);

  State state_ = State::kData;
  std::uint8_t verb_ = 0;
  bool after_cr_ = false;  // the last data byte was CR
};

}  // namespace fossil::telnet
