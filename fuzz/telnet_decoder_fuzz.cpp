// Arbitrary bytes from a telnet client, cut into reads of arbitrary sizes:
// the caller's data and the option requests come out the same however the
// bytes were split, and the data is never longer than what came in. The
// answers to a read of n bytes never take more than n + 2 bytes: the port
// keeps that much room before it reads.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "telnet_decoder.h"
#include "telnet_negotiator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte seeds the sizes of the reads.
  unsigned seed = data[0];
  const std::span<const std::uint8_t> input(data + 1, size - 1);

  fossil::telnet::Decoder whole;
  std::vector<std::uint8_t> whole_data;
  std::vector<fossil::telnet::OptionRequest> whole_requests;
  whole.Feed(input, whole_data, whole_requests);

  fossil::telnet::Decoder pieces;
  fossil::telnet::Negotiator negotiator;
  std::vector<std::uint8_t> pieces_data;
  std::vector<fossil::telnet::OptionRequest> pieces_requests;
  std::vector<std::uint8_t> replies;
  std::size_t at = 0;
  while (at < input.size()) {
    seed = seed * 1103515245u + 12345u;
    const std::size_t n = std::min<std::size_t>(input.size() - at, 1 + (seed >> 16) % 7);
    const std::size_t requests_before = pieces_requests.size();
    pieces.Feed(input.subspan(at, n), pieces_data, pieces_requests);
    replies.clear();
    for (std::size_t i = requests_before; i < pieces_requests.size(); ++i) negotiator.Answer(pieces_requests[i], replies);
    if (replies.size() > n + 2) std::abort();
    at += n;
  }

  if (whole_data != pieces_data || whole_requests != pieces_requests) std::abort();
  if (whole_data.size() > input.size()) std::abort();
  for (const auto& request : whole_requests) {
    if (request.verb < fossil::telnet::kWill || request.verb > fossil::telnet::kDont) std::abort();
  }
  return 0;
}
