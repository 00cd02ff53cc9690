// One open connection to the caller: the descriptors, what kind of file they
// are, and the plain system calls on them. Knows nothing of FOSSIL or telnet.
#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "port_config.h"

namespace fossil {

// System calls made on caller links, for tests and benchmarks.
struct LinkCounters {
  std::uint64_t writes = 0;      // write()/send() calls
  std::uint64_t reads = 0;       // read()/recv() calls
  std::uint64_t idle_waits = 0;  // status requests that waited for input
};
LinkCounters& Counters();
void ResetCounters();

class Link {
 public:
  // Opens what `config` names. On failure returns nullptr and says why in
  // `error` (one line, without the setting's name).
  static std::unique_ptr<Link> Open(const PortConfig& config, std::string& error);
  ~Link();
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  enum class ReadResult { kData, kNothing, kHungUp };
  // Waits up to timeout_ms (-1: no limit, 0: just looks) for input and reads
  // what is there, at most `capacity` bytes, into `buffer`.
  ReadResult Read(std::uint8_t* buffer, std::size_t capacity, int timeout_ms, std::size_t& got);

  enum class WriteResult { kDone, kHungUp, kTimedOut };
  // Writes all of `data`, waiting for room as needed; timeout_ms limits each
  // wait for room (-1: none). `written` tells how much went out.
  WriteResult Write(const std::uint8_t* data, std::size_t size, int timeout_ms, std::size_t& written);

  // The DCD line where the device has modem lines, otherwise nothing.
  std::optional<bool> CarrierLine() const;

  // Function 00h on a serial device: rate and character format from a FOSSIL
  // baud code. Other links have no speed of their own.
  void SetLineFormat(std::uint8_t baud_code);

  // A terminal on the caller's side is put into raw mode at 04h and back into
  // the mode it had at 05h and at the end.
  void EnterRawMode();
  void RestoreMode();

  int input_descriptor() const { return in_; }
  int output_descriptor() const { return out_; }

 private:
  Link() = default;
  struct TerminalMode {
    int descriptor = -1;
    termios saved{};
    bool raw = false;
    int guard = -1;  // slot in terminal_guard while raw
  };
  void RememberTerminal(int descriptor);

  int in_ = -1;
  int out_ = -1;
  bool in_is_socket_ = false;
  bool out_is_socket_ = false;
  bool owned_ = false;          // opened by the driver itself, closed by it
  bool serial_device_ = false;  // function 00h sets the line format
  TerminalMode terminals_[2];
  int terminal_count_ = 0;
};

}  // namespace fossil
