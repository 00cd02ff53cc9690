#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "telnet_decoder.h"
#include "telnet_negotiator.h"

namespace fossil::telnet {
namespace {

using namespace std::string_literals;

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

struct Decoded {
  std::string data;
  std::vector<OptionRequest> requests;
};

// Feeds the pieces one after the other into one decoder.
Decoded Decode(const std::vector<std::string>& pieces) {
  Decoder decoder;
  std::vector<std::uint8_t> data;
  Decoded result;
  for (const std::string& piece : pieces) {
    const auto bytes = Bytes(piece);
    decoder.Feed(bytes, data, result.requests);
  }
  result.data.assign(data.begin(), data.end());
  return result;
}

TEST(TelnetDecoderTest, SeparatesDataFromProtocol) {
  const struct {
    std::vector<std::string> pieces;
    std::string data;
    std::vector<OptionRequest> requests;
  } cases[] = {
      {{"plain \x01\x7f\x80\xfe"}, "plain \x01\x7f\x80\xfe", {}},
      {{"\xff\xff"}, "\xff", {}},
      {{"a\xff\xf1" "b"}, "ab", {}},                                   // NOP
      {{"a\xff\xf6" "b\xff\xf9"}, "ab", {}},                           // AYT, GA
      {{"\xff\xfd\x01" "x\xff\xfb\x00"s}, "x", {{kDo, 1}, {kWill, 0}}},
      {{"\xff\xfe\x03\xff\xfc\x18"}, "", {{kDont, 3}, {kWont, 24}}},
      {{"a\xff\xfa\x18\x00xterm\xff\xf0" "b"s}, "ab", {}},              // terminal type
      {{"a\xff\xfa\x1f\x00\xff\xff\x00\x19\xff\xf0" "b"s}, "ab", {}},   // NAWS with an escaped 255
      {{"a\xff\xfa\x18garbage\xff\xfb\x01" "b"}, "ab", {{kWill, 1}}},  // subnegotiation never closed
      // split across reads at every point of a sequence
      {{"a\xff", "\xff" "b"}, "a\xff" "b", {}},
      {{"a\xff", "\xfd", "\x01", "b"}, "ab", {{kDo, 1}}},
      {{"\xff\xfa", "\x1f\x00\x50"s, "\xff", "\xf0", "z"}, "z", {}},
      {{"\xff\xfa\x1f\xff", "\xff\x00\xff"s, "\xf0" "z"}, "z", {}},
      // Enter as the client sends it
      {{"\r\n"}, "\r", {}},
      {{std::string("\r\0", 2)}, "\r", {}},
      {{"\r", "\n"}, "\r", {}},
      {{"\r", std::string("\0", 1)}, "\r", {}},
      {{"\r\r\n"}, "\r\r", {}},
      {{"\r\xff\xf1\n"}, "\r", {}},
      {{"\ra"}, "\ra", {}},
      {{"\n\n"}, "\n\n", {}},
      {{std::string("x\0y", 3)}, std::string("x\0y", 3), {}},
      {{"\r\xff\xff"}, "\r\xff", {}},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& piece : c.pieces) shown += "[" + piece + "]";
    const Decoded decoded = Decode(c.pieces);
    EXPECT_EQ(decoded.data, c.data) << shown;
    EXPECT_EQ(decoded.requests, c.requests) << shown;
  }
}

std::string Text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(TelnetNegotiatorTest, OffersEchoSuppressGoAheadAndBinaryOnce) {
  Negotiator negotiator;
  std::vector<std::uint8_t> out;
  negotiator.Offer(out);
  EXPECT_EQ(Text(out), "\xff\xfb\x01\xff\xfb\x03\xff\xfb\x00\xff\xfd\x00"s);
  out.clear();
  negotiator.Offer(out);
  EXPECT_TRUE(out.empty());
}

TEST(TelnetNegotiatorTest, AnswersEachRequestOnceAndNeverAnAnswer) {
  const struct {
    std::vector<OptionRequest> requests;  // after our offer
    std::string replies;
  } cases[] = {
      // a client agreeing to everything we offered: nothing more to say
      {{{kDo, kOptionEcho}, {kDo, kOptionSuppressGoAhead}, {kDo, kOptionBinary}, {kWill, kOptionBinary}}, ""},
      // options we do not do are refused
      {{{kDo, 31}}, "\xff\xfc\x1f"},
      {{{kWill, 24}}, "\xff\xfe\x18"},
      // the client offering SGA itself is welcome
      {{{kWill, kOptionSuppressGoAhead}}, "\xff\xfd\x03"},
      {{{kWill, kOptionSuppressGoAhead}, {kWill, kOptionSuppressGoAhead}}, "\xff\xfd\x03"},
      // refusing our offer is accepted silently
      {{{kDont, kOptionBinary}, {kWont, kOptionBinary}}, ""},
      // switching off what was on is acknowledged once
      {{{kDo, kOptionEcho}, {kDont, kOptionEcho}, {kDont, kOptionEcho}}, "\xff\xfc\x01"},
      {{{kWill, kOptionBinary}, {kWont, kOptionBinary}}, "\xff\xfe\x00"s},
      // and asking again afterwards is agreed to again
      {{{kDo, kOptionEcho}, {kDont, kOptionEcho}, {kDo, kOptionEcho}}, "\xff\xfc\x01\xff\xfb\x01"},
      // a request for the state an option is in already is not answered
      {{{kDo, kOptionEcho}, {kDo, kOptionEcho}, {kDo, kOptionEcho}}, ""},
      {{{kWill, kOptionBinary}, {kWill, kOptionBinary}}, ""},
      {{{kDont, 31}, {kWont, 24}, {kDont, kOptionEcho}, {kDont, kOptionEcho}, {kWont, kOptionBinary}}, ""},
      // a refused option asked for again is refused again: the client waits for an answer
      {{{kDo, 31}, {kDo, 31}, {kWill, 24}}, "\xff\xfc\x1f\xff\xfc\x1f\xff\xfe\x18"},
  };
  for (const auto& c : cases) {
    Negotiator negotiator;
    std::vector<std::uint8_t> out;
    negotiator.Offer(out);
    out.clear();
    for (const auto& request : c.requests) negotiator.Answer(request, out);
    EXPECT_EQ(Text(out), c.replies) << "case with " << c.requests.size() << " requests, first "
                                    << int(c.requests[0].verb) << "/" << int(c.requests[0].option);
  }
}

TEST(TelnetNegotiatorTest, TracksWhatWasAgreed) {
  Negotiator negotiator;
  std::vector<std::uint8_t> out;
  negotiator.Offer(out);
  EXPECT_FALSE(negotiator.LocalEnabled(kOptionBinary));
  negotiator.Answer({kDo, kOptionBinary}, out);
  negotiator.Answer({kWont, kOptionBinary}, out);
  EXPECT_TRUE(negotiator.LocalEnabled(kOptionBinary));
  EXPECT_FALSE(negotiator.RemoteEnabled(kOptionBinary));
}

}  // namespace
}  // namespace fossil::telnet
