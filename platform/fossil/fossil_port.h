// FOSSIL functions 00h to 05h on one port: a transmit buffer that is written
// out in blocks, a receive buffer filled from the link (through the telnet
// decoder when the port speaks telnet), and the carrier.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "link.h"
#include "telnet_decoder.h"
#include "telnet_negotiator.h"

namespace fossil {

class Port {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr std::size_t kTransmitBufferSize = 4096;
  static constexpr std::size_t kReceiveBufferSize = 4096;
  // Buffered output goes out when the door has sent nothing for this long...
  static constexpr Clock::duration kQuietGap = std::chrono::milliseconds(2);
  // ...and at the latest when its oldest byte is this old.
  static constexpr Clock::duration kMaxDelay = std::chrono::milliseconds(20);
  // Status requests look at the descriptor at most this often while output
  // flows, so a door sending a file makes no system call per character.
  static constexpr Clock::duration kLookInterval = std::chrono::milliseconds(1);
  // After this many status requests in a row that found nothing to read and
  // followed no output, the door is waiting for a key: each further request
  // waits up to kIdleWaitMs for input instead of returning at once. A key
  // from the caller ends the wait at once; a local key is seen after at most
  // two such waits.
  static constexpr int kIdleRequestsBeforeWaiting = 100;
  static constexpr int kIdleWaitMs = 4;
  // Flushes that happen at 05h and at the end give up on a stalled caller.
  static constexpr int kClosingFlushTimeoutMs = 5000;

  // `link` is null when the connection could not be opened: the port then
  // answers as a port without a driver and without a carrier.
  Port(std::unique_ptr<Link> link, bool telnet);
  ~Port();

  std::uint16_t SetLineFormat(std::uint8_t baud_code);  // 00h
  std::uint16_t Transmit(std::uint8_t byte);            // 01h
  std::uint16_t Receive();                              // 02h
  std::uint16_t Status();                               // 03h
  std::uint16_t Initialize();                           // 04h
  void Deinitialize();                                  // 05h

  // Writes out the transmit buffer; timeout_ms limits each wait for room
  // (-1: waits as long as the caller stays connected).
  void Flush(int timeout_ms = -1);

  bool open() const { return link_ != nullptr; }
  const Link* link() const { return link_.get(); }

 private:
  std::uint16_t StatusWord() const;
  void Append(std::uint8_t byte);
  void Look(int timeout_ms);
  void Hangup();

  std::unique_ptr<Link> link_;
  bool telnet_;
  bool offered_ = false;
  bool carrier_ = false;
  telnet::Decoder decoder_;
  telnet::Negotiator negotiator_;

  std::vector<std::uint8_t> transmit_;
  Clock::time_point oldest_pending_{};
  Clock::time_point last_transmit_{};
  std::deque<std::uint8_t> receive_;
  Clock::time_point last_look_{};
  int idle_requests_ = 0;

  // scratch space of Look, kept to avoid allocating on every read
  std::vector<std::uint8_t> decoded_;
  std::vector<telnet::OptionRequest> requests_;
};

}  // namespace fossil
