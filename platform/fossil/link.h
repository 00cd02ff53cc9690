// One open connection to the caller: the descriptors, what kind of file they
// are, and the plain system calls on them. Knows nothing of FOSSIL or telnet.
#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "non_blocking_output.h"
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
  // Opens what `config` names; a door32: setting is resolved to the
  // connection its drop file names before (port_facts.h). On failure returns
  // nullptr and says why in `error` (one line, without the setting's name).
  static std::unique_ptr<Link> Open(const PortConfig& config, std::string& error);
  ~Link();
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  enum class ReadResult { kData, kNothing, kHungUp };
  // Reads what is there now, at most `capacity` bytes, into `buffer`, without
  // waiting (the event loop calls it once the input is readable).
  ReadResult ReadSome(std::uint8_t* buffer, std::size_t capacity, std::size_t& got);
  // With no room to take data, only a hang-up can be told from the poll result.
  static bool HungUpWithoutData(short revents);

  enum class WriteResult { kDone, kWouldBlock, kHungUp };
  // Writes as much of `data` as goes without waiting; `written` tells how much.
  // kWouldBlock: the rest waits for room (the output becomes writable).
  WriteResult WriteSome(const std::uint8_t* data, std::size_t size, std::size_t& written);

  // The DCD line where the device has modem lines, otherwise nothing.
  std::optional<bool> CarrierLine() const;
  bool HasCarrierLine() const { return serial_device_; }

  // Function 00h on a serial device: rate and character format from a FOSSIL
  // baud code. Other links have no speed of their own.
  void SetLineFormat(std::uint8_t baud_code);

  // A terminal on the caller's side is put into raw mode at 04h and back into
  // the mode it had at 05h and at the end.
  void EnterRawMode();
  void RestoreMode();

  // What the event loop watches: the caller's input and output (the
  // door's own non-blocking description of it, see non_blocking_output.h).
  int input_descriptor() const { return in_; }
  int output_descriptor() const { return output_.descriptor(); }
  short InputEvents() const;  // readable, and for a socket the peer's hang-up

 private:
  Link() = default;
  struct TerminalMode {
    int descriptor = -1;
    termios saved{};
    bool raw = false;
    int guard = -1;  // slot in terminal_guard while raw
  };
  // One per kind of link: each fills in_/out_ and what it owns, or says why not.
  bool TakeStandardIo(std::string& error);
  bool AdoptDescriptor(int descriptor, std::string& error);
  bool ConnectTcp(const std::string& host, const std::string& service, std::string& error);
  bool OpenDevice(const std::string& device, std::string& error);
  void RememberTerminal(int descriptor);

  int in_ = -1;
  int out_ = -1;
  platform::NonBlockingOutput output_;  // every write goes here
  bool in_is_socket_ = false;
  bool owned_ = false;          // opened by the driver itself, closed by it
  bool serial_device_ = false;  // function 00h sets the line format
  TerminalMode terminals_[2];
  int terminal_count_ = 0;
};

}  // namespace fossil
