// A child's output read on the event loop (see supervised_child.h for the
// child itself).
#pragma once

#include <functional>
#include <string_view>

#include "event_loop.h"

namespace platform {

// The read end of a pipe that a child writes its output to, read as a source
// on the loop: each chunk goes to `take` as it comes, until the last writer
// closes it.
class ChildOutputPipe : public EventSource {
 public:
  explicit ChildOutputPipe(std::function<void(std::string_view)> take);
  ~ChildOutputPipe() override;
  ChildOutputPipe(const ChildOutputPipe&) = delete;
  ChildOutputPipe& operator=(const ChildOutputPipe&) = delete;

  // Makes the pipe; false with errno.
  bool Make();
  // The end the child gets; closed here once the child has it.
  int WriteEnd() const { return write_fd_; }
  void CloseWriteEnd();
  // Until the last writer has closed it.
  bool Open() const { return read_fd_ >= 0; }

  int Descriptor() const override { return read_fd_; }
  short Events() const override;
  void OnReady(short revents) override;

 private:
  void CloseReadEnd();

  std::function<void(std::string_view)> take_;
  int read_fd_ = -1;
  int write_fd_ = -1;
};

}  // namespace platform
