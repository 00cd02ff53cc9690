// FOSSIL functions 00h to 05h on one port: a transmit buffer that is written
// out in blocks, a receive buffer filled from the link (through the telnet
// decoder when the port speaks telnet), and the carrier. The port waits only
// in the event loop, which reads the caller's bytes, sends what is buffered
// and notices a hang-up whatever else the program waits for.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "event_loop.h"
#include "fossil_driver.h"
#include "home_after_clear.h"
#include "link.h"
#include "telnet_decoder.h"
#include "telnet_negotiator.h"
#include "transmit_buffer.h"
#include "utf8_codec.h"

namespace fossil {

class ComPort {
 public:
  static constexpr std::size_t kTransmitBufferSize = 4096;
  static constexpr std::size_t kReceiveBufferSize = 4096;
  // Telnet replies the caller has not taken may fill this much beside the
  // block of 01h. Past it the port reads no more from the caller until the
  // caller takes its output: whatever a caller sends, what the door owes
  // them stays this small.
  static constexpr std::size_t kOwedRepliesSize = 4096;
  // After this many status requests in a row that found nothing to read and
  // followed no output, the door is waiting for a key: the next request
  // sleeps in the event loop until something happens (a byte from the
  // caller, a local key, a hang-up, a signal, or a deadline some source has)
  // instead of returning at once. With nothing due, an idle door sleeps
  // until then, however long. Bytes the door sent go out first, on a
  // request that does not sleep; after a sleep the count begins again.
  static constexpr int kIdleRequestsBeforeWaiting = 100;
  // Flushes that happen at 05h and at the end give up on a stalled caller.
  static constexpr int kClosingFlushTimeoutMs = 5000;
  // A serial line's DCD is looked at this often while nothing else happens.
  static constexpr std::uint64_t kCarrierCheckMs = 100;

  // `link` is null when the connection could not be opened: the port then
  // answers as a port without a driver and without a carrier. `config` says
  // how to speak on it (telnet, negotiated already or not; UTF-8).
  ComPort(std::unique_ptr<Link> link, const PortConfig& config);
  ~ComPort();
  ComPort(const ComPort&) = delete;
  ComPort& operator=(const ComPort&) = delete;

  std::uint16_t SetLineFormat(std::uint8_t baud_code);  // 00h
  std::uint16_t Transmit(std::uint8_t byte);            // 01h, inline below
  std::uint16_t Receive();                              // 02h
  std::uint16_t Status();                               // 03h, inline below
  std::uint16_t Initialize();                           // 04h
  void Deinitialize();                                  // 05h

  // Writes out the transmit buffer; timeout_ms limits the wait for room
  // (-1: waits as long as the caller stays connected).
  void Flush(int timeout_ms = -1);

  // What the door's own waits ask: a byte the door has not taken, and a
  // caller gone (the connection was there and is not any more).
  bool HasInput() const { return !receive_.empty(); }
  bool HungUp() const { return link_ && !carrier_; }

 private:
  // The caller's input as the event loop sees it.
  class Input : public platform::EventSource {
   public:
    explicit Input(ComPort& port) : port_(port) {}
    int Descriptor() const override;
    short Events() const override;
    void OnReady(short revents) override { port_.OnInput(revents); }
    void Settle() override { port_.SendWithoutWaiting(); }
    std::optional<std::uint64_t> Deadline() const override;
    void OnDeadline(std::uint64_t now_ms) override;

   private:
    ComPort& port_;
  };
  // The caller's output while it has no room for what the port holds.
  class Output : public platform::EventSource {
   public:
    explicit Output(ComPort& port) : port_(port) {}
    int Descriptor() const override;
    short Events() const override;
    void OnReady(short revents) override;

   private:
    ComPort& port_;
  };

  std::uint16_t StatusWord() const;
  // A port with a connection.
  std::uint16_t StatusWith(bool transmit_empty) const {
    return static_cast<std::uint16_t>(line_status_ | (transmit_empty ? kStatusTransmitEmpty : 0));
  }
  // Sets line_status_ and sends_as_is_ again after the carrier or the
  // receive buffer changed.
  void NoteLineChange();
  // Many status requests in a row found nothing and followed no output.
  bool WaitingForKey() const;
  // Counts a status request towards WaitingForKey.
  void CountRequest();
  // Out of line: the status requests that may wait or look around.
  [[gnu::noinline]] std::uint16_t StatusAfterLooking();
  void Append(std::uint8_t byte);
  // Out of line: the way of most bytes in Transmit stays short.
  [[gnu::noinline]] std::uint16_t TransmitOtherwise(std::uint8_t byte);
  void AppendForCaller(std::uint8_t byte);
  // How many bytes may be read from the caller now: what the receive buffer
  // has room for, and with telnet no more than the replies they could ask
  // for have room for. 0: only a hang-up is watched for.
  std::size_t ReadRoom() const;
  void OnInput(short revents);
  void Negotiate();
  void CheckCarrierLine();
  void SendWithoutWaiting();
  void Hangup();
  // A status request after many empty ones: sleeps until something comes.
  [[gnu::noinline]] void WaitAsIdle();

  std::unique_ptr<Link> link_;
  bool telnet_;
  bool offered_ = false;  // the telnet options (or the BBS negotiated them)
  bool utf8_;
  Utf8Codec utf8_codec_;
  bool home_;  // ,home without ,utf8, whose codec homes by itself
  HomeAfterClear home_after_clear_;
  bool plain_;  // neither: the door's bytes go as they are (0xFF doubled for telnet)
  bool carrier_ = false;
  telnet::Decoder decoder_;
  telnet::Negotiator negotiator_;
  Input input_{*this};
  Output output_{*this};

  TransmitBuffer transmit_{kTransmitBufferSize};
  bool stalled_ = false;  // the caller had no room: sending waits for the output to be writable
  std::deque<std::uint8_t> receive_;
  // The status word but for the transmit buffer's emptiness (the bits always
  // set, room to send, the carrier, a byte waiting), kept as it changes (a
  // read, a byte taken, a hang-up) instead of worked out again for every
  // status of every byte sent.
  std::uint16_t line_status_ = 0;
  // A carrier and bytes that go on the wire as the door gives them: 01h
  // only stores the byte (but 0xFF for telnet, which is doubled).
  bool sends_as_is_ = false;
  // Without a connection it starts at the limit and stays there, so the
  // inline status has no test of its own for a missing connection: that
  // port's requests all take the way out of line.
  int idle_requests_ = 0;
  std::uint64_t last_carrier_check_ms_ = 0;

  // scratch space of OnInput, kept to avoid allocating on every read
  std::vector<std::uint8_t> decoded_;
  std::vector<telnet::OptionRequest> requests_;
  std::vector<std::uint8_t> replies_;
};

// The door's requests of every byte, inline: the usual ones only read what
// the loop's sources keep up to date and count.
inline std::uint16_t ComPort::Transmit(std::uint8_t byte) {
  // Bitwise, so the conditions are worked out together instead of in a
  // cascade of branches.
  if (sends_as_is_ & !(telnet_ & (byte == telnet::kIac)) & !transmit_.Full()) [[likely]] {
    transmit_.Push(byte);
    idle_requests_ = 0;
    return line_status_;  // the buffer holds the byte: not empty
  }
  return TransmitOtherwise(byte);
}

// While the door sends: a look that mostly only counts, and no door waiting
// for a key.
inline std::uint16_t ComPort::Status() {
  if (idle_requests_ < kIdleRequestsBeforeWaiting) [[likely]] {
    platform::Loop().Look();
    CountRequest();
    return StatusWith(transmit_.Empty());
  }
  return StatusAfterLooking();
}

inline void ComPort::CountRequest() {
  idle_requests_ = (line_status_ & kStatusDataReady) != 0 ? 0 : idle_requests_ + 1;
}

}  // namespace fossil
