#include "telnet_decoder.h"

namespace fossil::telnet {

void Decoder::Data(std::uint8_t byte, std::vector<std::uint8_t>& data) {
  const bool swallowed = after_cr_ && (byte == 0 || byte == '\n');
  after_cr_ = byte == '\r';
  if (!swallowed) data.push_back(byte);
}

void Decoder::Command(std::uint8_t byte, std::vector<std::uint8_t>& data) {
  switch (byte) {
    case kIac:
      Data(kIac, data);
      state_ = State::kData;
      break;
    case kWill:
    case kWont:
    case kDo:
    case kDont:
      verb_ = byte;
      state_ = State::kOption;
      break;
    case kSb:
      state_ = State::kSubnegotiation;
      break;
    default:  // NOP, GA, AYT, a stray SE and the rest carry nothing for the door
      state_ = State::kData;
      break;
  }
}

void Decoder::Feed(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& data,
                   std::vector<OptionRequest>& requests) {
  for (const std::uint8_t byte : input) {
    switch (state_) {
      case State::kData:
        if (byte == kIac) {
          state_ = State::kCommand;
        } else {
          Data(byte, data);
        }
        break;
      case State::kCommand:
        Command(byte, data);
        break;
      case State::kOption:
        requests.push_back({verb_, byte});
        state_ = State::kData;
        break;
      case State::kSubnegotiation:
        if (byte == kIac) state_ = State::kSubnegotiationCommand;
        break;
      case State::kSubnegotiationCommand:
        if (byte == kSe) {
          state_ = State::kData;
        } else if (byte == kIac) {
          state_ = State::kSubnegotiation;  // an escaped 0xFF inside the parameters
        } else {
          // A client that never closes its subnegotiation must not swallow
          // the rest of the session: take this as the command it looks like.
          Command(byte, data);
        }
        break;
    }
  }
}

}  // namespace fossil::telnet
