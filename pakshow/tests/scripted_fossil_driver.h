// A FOSSIL driver for tests: it records every request, answers the status
// request from a script of bytes the caller types, and can drop the carrier.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "fossil_driver.h"

namespace door_testing {

// Thrown when the door keeps waiting for input that the script never gives.
struct ScriptRanDry : std::runtime_error {
  ScriptRanDry() : std::runtime_error("the door waits for the caller, but the script has no more input") {}
};

class ScriptedDriver : public fossil::Driver {
 public:
  struct Request {
    std::uint8_t function;
    std::uint8_t al;
    std::int16_t port;
    bool operator==(const Request&) const = default;
  };

  // Bytes the caller has typed: they are waiting at once.
  void Type(std::string_view bytes) {
    for (char c : bytes) input_.push_back(static_cast<std::uint8_t>(c));
  }
  // The next status request finds nothing waiting, whatever is typed after.
  void Gap() { input_.push_back(kGapMark); }
  // The caller types `bytes` as soon as the door has sent `marker` (the next
  // time after the earlier such promises were kept).
  void TypeWhenSent(std::string_view marker, std::string_view bytes) {
    promises_.push_back(Promise{std::string(marker), std::string(bytes)});
  }
  // The carrier drops once this many bytes have been transmitted.
  void DropCarrierAfterSending(std::size_t bytes) { drop_after_ = bytes; }
  void DropCarrier() { carrier_ = false; }
  // The carrier drops at the n-th status request in a row that finds nothing
  // to read with nothing sent between: the door is then waiting for a key.
  void DropCarrierWhenIdle(std::size_t empty_polls) { drop_when_idle_ = empty_polls; }
  void SetInitAnswer(std::uint16_t ax) { init_answer_ = ax; }
  // Long runs keep the bytes sent but not every request.
  void KeepRequests(bool keep) { keep_requests_ = keep; }
  void SetDryLimit(std::size_t empty_polls) { dry_limit_ = empty_polls; }

  std::uint16_t Call(std::uint8_t function, std::uint8_t al, std::int16_t port) override {
    if (keep_requests_) requests_.push_back(Request{function, al, port});
    switch (function) {
      case fossil::kTransmit:
        sent_.push_back(static_cast<char>(al));
        KeepPromise();
        empty_polls_ = 0;
        if (drop_after_ && sent_.size() >= *drop_after_) carrier_ = false;
        return StatusWord(false);
      case fossil::kReceive: {
        if (input_.empty() || input_.front() == kGapMark) throw std::logic_error("receive with nothing waiting");
        const std::uint16_t byte = input_.front();
        input_.pop_front();
        return byte;
      }
      case fossil::kStatus: {
        const bool ready = !input_.empty() && input_.front() != kGapMark;
        if (!input_.empty() && input_.front() == kGapMark) input_.pop_front();
        ++status_requests_;
        if (ready) {
          empty_polls_ = 0;
        } else if (++empty_polls_ > dry_limit_) {
          throw ScriptRanDry();
        } else if (drop_when_idle_ && empty_polls_ >= *drop_when_idle_) {
          carrier_ = false;
        }
        return StatusWord(ready);
      }
      case fossil::kInitialize: return init_answer_;
      default: return 0;
    }
  }
  void FlushTransmit() override {
    ++flushes_;
    if (keep_requests_) requests_.push_back(Request{kFlushMark, 0, 0});
  }

  const std::vector<Request>& Requests() const { return requests_; }
  const std::string& Sent() const { return sent_; }
  std::size_t StatusRequests() const { return status_requests_; }
  std::size_t Flushes() const { return flushes_; }
  bool InputConsumed() const {
    for (std::uint16_t item : input_) {
      if (item != kGapMark) return false;
    }
    return true;
  }
  void ClearRecord() {
    requests_.clear();
    sent_.clear();
    status_requests_ = 0;
  }

  // Marks a FlushTransmit among the requests.
  static constexpr std::uint8_t kFlushMark = 0xFF;

 private:
  static constexpr std::uint16_t kGapMark = 0x100;

  struct Promise {
    std::string marker, bytes;
  };
  void KeepPromise() {
    if (promises_.empty() || !std::string_view(sent_).ends_with(promises_.front().marker)) return;
    Type(promises_.front().bytes);
    promises_.pop_front();
  }

  std::uint16_t StatusWord(bool ready) const {
    std::uint16_t ax = fossil::kStatusTransmitEmpty | fossil::kStatusRoomToSend;
    if (carrier_) ax |= fossil::kStatusCarrier;
    if (ready) ax |= fossil::kStatusDataReady;
    return ax;
  }

  std::deque<std::uint16_t> input_;
  std::deque<Promise> promises_;
  std::vector<Request> requests_;
  std::string sent_;
  std::optional<std::size_t> drop_after_;
  std::optional<std::size_t> drop_when_idle_;
  bool carrier_ = true;
  bool keep_requests_ = true;
  std::uint16_t init_answer_ = fossil::kSignature;
  std::size_t status_requests_ = 0;
  std::size_t empty_polls_ = 0;
  std::size_t dry_limit_ = 200000;
  std::size_t flushes_ = 0;
};

}  // namespace door_testing
