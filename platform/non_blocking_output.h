// Writing to a file the program shares with whoever started it (the caller's
// line, the sysop's terminal) without ever waiting in the write and without
// changing the file for anyone else. O_NONBLOCK belongs to an open file
// description, which a BBS shares with the door through fork and dup, so it
// is never set on the descriptor handed over; instead, by kind:
// - a socket is written with send(MSG_DONTWAIT | MSG_NOSIGNAL): non-blocking
//   per call, nothing changed;
// - a terminal or a pipe is opened anew (/proc/self/fd/N, for a terminal also
//   its name) with O_NONBLOCK: a description of the program's own on the same
//   file. A short write to a blocking terminal would otherwise wait for the
//   reader whatever poll() said, as a terminal's POLLOUT means "some room";
// - where that cannot be opened, poll() for room and write only what it
//   guarantees: PIPE_BUF bytes to a pipe (POLLOUT there means a free page),
//   one byte to a terminal; other files (a regular file, /dev/null) are
//   written as they are, as they never wait for a reader.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace platform {

class NonBlockingOutput {
 public:
  enum class Way { kNone, kSend, kOwnDescription, kPollThenWrite };

  NonBlockingOutput() = default;
  // For `fd`, which stays open and unchanged.
  explicit NonBlockingOutput(int fd);
  // For a descriptor whose open file description is the program's alone
  // (a device it opened itself): made non-blocking and written directly.
  static NonBlockingOutput Adopt(int fd);
  ~NonBlockingOutput();
  NonBlockingOutput(NonBlockingOutput&& other) noexcept;
  NonBlockingOutput& operator=(NonBlockingOutput&& other) noexcept;
  NonBlockingOutput(const NonBlockingOutput&) = delete;
  NonBlockingOutput& operator=(const NonBlockingOutput&) = delete;

  // What to poll for POLLOUT; -1 when there is nothing to write to.
  int descriptor() const { return fd_; }
  Way way() const { return way_; }
  // A write that took less than it was given found the file full (not so
  // where a write is cut to what poll() guarantees).
  bool ShortWriteMeansFull() const { return way_ != Way::kPollThenWrite; }

  // One write that never waits: the count written (> 0), or -1 with errno:
  // EAGAIN while there is no room, otherwise the file is gone (EPIPE, EIO,
  // ECONNRESET, ...). A pipe without a reader gives EPIPE, never SIGPIPE.
  ssize_t WriteOnce(const void* data, std::size_t size);

 private:
  void Close();

  int fd_ = -1;
  bool owned_ = false;      // opened here, closed here
  bool fifo_ = false;       // SIGPIPE is held off around its writes
  std::size_t limit_ = 0;   // kPollThenWrite: the most bytes one write may take; 0: any
  Way way_ = Way::kNone;
};

}  // namespace platform
