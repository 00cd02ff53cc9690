#include "com_port.h"

#include <poll.h>

#include <algorithm>

#include "fossil_driver.h"

namespace fossil {

namespace {
// FOSSIL sets bit 3 of the modem status always.
constexpr std::uint16_t kStatusAlwaysSet = 0x0008;
// Function 02h when no byte can come any more: AH bit 7, as a time-out.
constexpr std::uint16_t kReceiveFailed = 0x8000;
}  // namespace

ComPort::ComPort(std::unique_ptr<Link> link, const PortConfig& config)
    : link_(std::move(link)),
      telnet_(config.telnet),
      offered_(config.telnet_negotiated),
      utf8_(config.utf8),
      home_(config.home && !config.utf8),
      plain_(!utf8_ && !home_),
      carrier_(link_ != nullptr),
      idle_requests_(link_ ? 0 : kIdleRequestsBeforeWaiting) {
  NoteLineChange();
  if (link_) {
    platform::Loop().Add(&input_);
    platform::Loop().Add(&output_);
    last_carrier_check_ms_ = platform::MonotonicMs();
  }
}

ComPort::~ComPort() {
  Flush(kClosingFlushTimeoutMs);
  platform::Loop().Remove(&input_);
  platform::Loop().Remove(&output_);
  if (link_) link_->RestoreMode();
}

int ComPort::Input::Descriptor() const { return port_.carrier_ ? port_.link_->input_descriptor() : -1; }

// With no room to read only a hang-up is watched for; the rest of the
// caller's bytes wait in the connection until the door reads.
short ComPort::Input::Events() const {
  const short events = port_.link_->InputEvents();
  return port_.ReadRoom() > 0 ? events : static_cast<short>((events & ~POLLIN) | POLLHUP);
}

std::optional<std::uint64_t> ComPort::Input::Deadline() const {
  if (!port_.carrier_ || !port_.link_->HasCarrierLine()) return std::nullopt;
  return port_.last_carrier_check_ms_ + kCarrierCheckMs;
}

void ComPort::Input::OnDeadline(std::uint64_t /*now_ms*/) { port_.CheckCarrierLine(); }

int ComPort::Output::Descriptor() const {
  return port_.carrier_ && port_.stalled_ ? port_.link_->output_descriptor() : -1;
}

short ComPort::Output::Events() const { return POLLOUT; }

void ComPort::Output::OnReady(short revents) {
  if (revents & (POLLERR | POLLNVAL)) {
    port_.Hangup();
    return;
  }
  port_.stalled_ = false;
  port_.SendWithoutWaiting();
}

bool ComPort::WaitingForKey() const {
  return carrier_ && receive_.empty() && idle_requests_ >= kIdleRequestsBeforeWaiting;
}

void ComPort::NoteLineChange() {
  line_status_ = static_cast<std::uint16_t>(kStatusAlwaysSet | kStatusRoomToSend | (carrier_ ? kStatusCarrier : 0) |
                                            (receive_.empty() ? 0 : kStatusDataReady));
  sends_as_is_ = carrier_ && plain_;
}

std::uint16_t ComPort::StatusWord() const {
  if (!link_) return kStatusAlwaysSet;
  return StatusWith(transmit_.Empty());
}

void ComPort::Hangup() {
  carrier_ = false;
  NoteLineChange();
  stalled_ = false;
  transmit_.Clear();
  platform::Loop().NoteActivity();
}

void ComPort::CheckCarrierLine() {
  last_carrier_check_ms_ = platform::MonotonicMs();
  if (const auto line = link_->CarrierLine(); line && !*line) Hangup();
}

// Sends what the caller has room for; the rest goes when the output is
// writable again.
void ComPort::SendWithoutWaiting() {
  if (transmit_.Empty() || stalled_) return;
  if (!carrier_) {
    transmit_.Clear();
    return;
  }
  std::size_t written = 0;
  const Link::WriteResult result = link_->WriteSome(transmit_.Data(), transmit_.Size(), written);
  if (result == Link::WriteResult::kHungUp) {
    Hangup();
    return;
  }
  transmit_.DropFront(written);
  stalled_ = !transmit_.Empty();
}

void ComPort::Flush(int timeout_ms) {
  SendWithoutWaiting();
  if (transmit_.Empty()) return;
  // Inside a source's call no wait may begin: the rest is kept for the
  // loop's next turns, which send it.
  if (platform::Loop().InCallback()) return;
  std::optional<std::uint64_t> deadline;
  if (timeout_ms >= 0) deadline = platform::MonotonicMs() + static_cast<std::uint64_t>(timeout_ms);
  platform::Loop().WaitUntil([this] { return transmit_.Empty() || !carrier_; }, deadline);
  // Timed out (only at the end): what did not go out is given up.
  transmit_.Clear();
  stalled_ = false;
}

void ComPort::Append(std::uint8_t byte) {
  if (transmit_.Full()) {
    SendWithoutWaiting();
    if (transmit_.Full()) Flush();  // a stalled caller: 01h waits for room
    if (transmit_.Full()) {
      transmit_.Append(&byte, 1);  // inside a source's call: held, not lost
      return;
    }
  }
  transmit_.Push(byte);
}

// One byte of the door as it goes on the wire: in UTF-8 for a caller whose
// terminal speaks it, 0xFF doubled where the port speaks telnet, ESC[H after
// ESC[2J with ,home.
void ComPort::AppendForCaller(std::uint8_t byte) {
  if (utf8_) {
    std::uint8_t encoded[Utf8Codec::kMaxEncoded];
    const std::size_t size = utf8_codec_.Encode(byte, encoded);
    for (std::size_t i = 0; i < size; ++i) Append(encoded[i]);  // UTF-8 holds no 0xFF
    return;
  }
  Append(byte);
  if (telnet_ && byte == telnet::kIac) Append(byte);
  if (home_ && home_after_clear_.EndsClear(byte)) {
    for (const std::uint8_t home : HomeAfterClear::kHome) Append(home);
  }
}

std::size_t ComPort::ReadRoom() const {
  const std::size_t receive_room = kReceiveBufferSize - std::min(receive_.size(), kReceiveBufferSize);
  if (!telnet_) return receive_room;
  // n bytes read complete at most (n + 2) / 3 requests (the first may have
  // begun in the read before), each answered by at most 3 bytes.
  constexpr std::size_t kMostHeld = kTransmitBufferSize + kOwedRepliesSize;
  constexpr std::size_t kCarriedOver = 2;
  const std::size_t held = transmit_.Size();
  if (held + kCarriedOver >= kMostHeld) return 0;
  return std::min(receive_room, kMostHeld - held - kCarriedOver);
}

void ComPort::OnInput(short revents) {
  const std::size_t room = ReadRoom();
  if (room == 0) {
    if (Link::HungUpWithoutData(revents)) Hangup();
    return;
  }
  std::uint8_t chunk[kReceiveBufferSize];
  std::size_t got = 0;
  const Link::ReadResult result = link_->ReadSome(chunk, room, got);
  if (got > 0) {
    std::uint8_t* data = chunk;
    if (telnet_) {
      decoded_.clear();
      requests_.clear();
      decoder_.Feed({chunk, got}, decoded_, requests_);
      data = decoded_.data();
      got = decoded_.size();
      if (!requests_.empty()) Negotiate();
    }
    if (utf8_) got = utf8_codec_.Decode(data, got, data);
    receive_.insert(receive_.end(), data, data + got);
    NoteLineChange();
  }
  if (result == Link::ReadResult::kHungUp) {
    Hangup();
    return;
  }
  if (link_->HasCarrierLine()) CheckCarrierLine();
}

// The replies go behind what the door sent before; ReadRoom kept room for them.
void ComPort::Negotiate() {
  replies_.clear();
  for (const auto& request : requests_) negotiator_.Answer(request, replies_);
  transmit_.Append(replies_.data(), replies_.size());
  SendWithoutWaiting();
}

std::uint16_t ComPort::SetLineFormat(std::uint8_t baud_code) {
  if (link_) link_->SetLineFormat(baud_code);
  return StatusWord();
}

std::uint16_t ComPort::TransmitOtherwise(std::uint8_t byte) {
  if (!link_ || !carrier_) return StatusWord();
  AppendForCaller(byte);
  idle_requests_ = 0;
  return StatusWord();
}

std::uint16_t ComPort::Receive() {
  if (!link_) return kReceiveFailed;
  // The door waits for the caller, who sees everything sent before first.
  platform::Loop().WaitUntil([this] { return !receive_.empty() || !carrier_; });
  idle_requests_ = 0;
  if (receive_.empty()) return kReceiveFailed;
  const std::uint8_t byte = receive_.front();
  receive_.pop_front();
  NoteLineChange();
  return byte;
}

std::uint16_t ComPort::StatusAfterLooking() {
  if (!link_) return StatusWord();
  if (!WaitingForKey()) {
    platform::Loop().Look();
  } else if (!transmit_.Empty() && !stalled_) {
    // What the door sent goes out first, and this request does not sleep:
    // the caller may be answering what it shows.
    SendWithoutWaiting();
    idle_requests_ = 0;
  } else {
    WaitAsIdle();
  }
  CountRequest();
  return StatusWord();
}

// Whatever ended the sleep (a byte, a key, a signal, a deadline), the door
// gets its next requests at once again before the next sleep.
void ComPort::WaitAsIdle() {
  ++Counters().idle_waits;
  platform::Loop().WaitForActivity();
  idle_requests_ = 0;
}

std::uint16_t ComPort::Initialize() {
  if (!link_) return 0;
  link_->EnterRawMode();
  if (telnet_ && !offered_) {
    offered_ = true;
    std::vector<std::uint8_t> offer;
    negotiator_.Offer(offer);
    for (const std::uint8_t byte : offer) Append(byte);
    Flush();
  }
  return kSignature;
}

void ComPort::Deinitialize() {
  Flush(kClosingFlushTimeoutMs);
  if (link_) link_->RestoreMode();
}

}  // namespace fossil
