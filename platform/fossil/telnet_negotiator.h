// The door's side of telnet option negotiation. The driver offers to echo, to
// suppress go-ahead and binary transmission both ways; it answers each request
// of the client once (agreeing to those options, refusing all others), never
// answers an answer nor a request for the state an option is in already, so
// the two sides cannot loop. (How much of its answers may wait for a caller
// who does not read is the port's limit: ComPort::kOwedRepliesSize.)
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "telnet_decoder.h"

namespace fossil::telnet {

class Negotiator {
 public:
  // IAC WILL ECHO, IAC WILL SGA, IAC WILL BINARY, IAC DO BINARY.
  void Offer(std::vector<std::uint8_t>& out);
  // Appends the reply to one request of the client (possibly nothing).
  void Answer(OptionRequest request, std::vector<std::uint8_t>& out);

  bool LocalEnabled(std::uint8_t option) const { return local_[option] == Side::kYes; }
  bool RemoteEnabled(std::uint8_t option) const { return remote_[option] == Side::kYes; }

 private:
  enum class Side : std::uint8_t { kNo, kAsked, kYes };
  std::array<Side, 256> local_{};   // what the door does (WILL/WONT)
  std::array<Side, 256> remote_{};  // what the client does (DO/DONT)
};

}  // namespace fossil::telnet
