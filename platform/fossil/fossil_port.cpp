#include "fossil_port.h"

#include "fossil_driver.h"

namespace fossil {

namespace {
// FOSSIL sets bit 3 of the modem status always.
constexpr std::uint16_t kStatusAlwaysSet = 0x0008;
// Function 02h when no byte can come any more: AH bit 7, as a time-out.
constexpr std::uint16_t kReceiveFailed = 0x8000;
}  // namespace

Port::Port(std::unique_ptr<Link> link, bool telnet)
    : link_(std::move(link)), telnet_(telnet), carrier_(link_ != nullptr) {
  transmit_.reserve(kTransmitBufferSize);
}

Port::~Port() {
  Flush(kClosingFlushTimeoutMs);
  if (link_) link_->RestoreMode();
}

std::uint16_t Port::StatusWord() const {
  if (!link_) return kStatusAlwaysSet;
  std::uint16_t status = kStatusAlwaysSet | kStatusRoomToSend;
  if (transmit_.empty()) status |= kStatusTransmitEmpty;
  if (carrier_) status |= kStatusCarrier;
  if (!receive_.empty()) status |= kStatusDataReady;
  return status;
}

void Port::Hangup() {
  carrier_ = false;
  transmit_.clear();
}

void Port::Flush(int timeout_ms) {
  if (transmit_.empty()) return;
  if (!link_ || !carrier_) {
    transmit_.clear();
    return;
  }
  std::size_t written = 0;
  const Link::WriteResult result = link_->Write(transmit_.data(), transmit_.size(), timeout_ms, written);
  if (result == Link::WriteResult::kHungUp) {
    Hangup();
    return;
  }
  // Timed out (only at the end): what did not go out is given up.
  transmit_.clear();
}

void Port::Append(std::uint8_t byte) {
  if (transmit_.size() >= kTransmitBufferSize) Flush();
  if (transmit_.empty()) oldest_pending_ = Clock::now();
  transmit_.push_back(byte);
}

void Port::Look(int timeout_ms) {
  last_look_ = Clock::now();
  if (!carrier_) return;
  std::uint8_t chunk[kReceiveBufferSize];
  const std::size_t room = kReceiveBufferSize - std::min(receive_.size(), kReceiveBufferSize);
  std::size_t got = 0;
  const Link::ReadResult result = link_->Read(chunk, room, timeout_ms, got);
  if (got > 0) {
    if (telnet_) {
      decoded_.clear();
      requests_.clear();
      decoder_.Feed({chunk, got}, decoded_, requests_);
      receive_.insert(receive_.end(), decoded_.begin(), decoded_.end());
      if (!requests_.empty()) {
        std::vector<std::uint8_t> replies;
        for (const auto& request : requests_) negotiator_.Answer(request, replies);
        for (const std::uint8_t byte : replies) Append(byte);
        Flush();
      }
    } else {
      receive_.insert(receive_.end(), chunk, chunk + got);
    }
  }
  if (result == Link::ReadResult::kHungUp) {
    Hangup();
    return;
  }
  if (const auto line = link_->CarrierLine()) carrier_ = *line;
}

std::uint16_t Port::SetLineFormat(std::uint8_t baud_code) {
  if (link_) link_->SetLineFormat(baud_code);
  return StatusWord();
}

std::uint16_t Port::Transmit(std::uint8_t byte) {
  if (!link_ || !carrier_) return StatusWord();
  Append(byte);
  if (telnet_ && byte == telnet::kIac) Append(byte);
  last_transmit_ = Clock::now();
  idle_requests_ = 0;
  return StatusWord();
}

std::uint16_t Port::Receive() {
  if (!link_) return kReceiveFailed;
  if (receive_.empty()) {
    Flush();  // the door waits for the caller, who should see everything first
    while (receive_.empty() && carrier_) Look(100);
  }
  idle_requests_ = 0;
  if (receive_.empty()) return kReceiveFailed;
  const std::uint8_t byte = receive_.front();
  receive_.pop_front();
  return byte;
}

std::uint16_t Port::Status() {
  if (!link_) return StatusWord();
  const Clock::time_point now = Clock::now();
  if (!transmit_.empty() && (now - last_transmit_ >= kQuietGap || now - oldest_pending_ >= kMaxDelay)) {
    Flush();
  }
  if (carrier_ && receive_.empty() && idle_requests_ >= kIdleRequestsBeforeWaiting) {
    Flush();
    ++Counters().idle_waits;
    Look(kIdleWaitMs);
  } else if (now - last_look_ >= kLookInterval) {
    Look(0);
  }
  if (receive_.empty()) {
    ++idle_requests_;
  } else {
    idle_requests_ = 0;
  }
  return StatusWord();
}

std::uint16_t Port::Initialize() {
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

void Port::Deinitialize() {
  Flush(kClosingFlushTimeoutMs);
  if (link_) link_->RestoreMode();
}

}  // namespace fossil
