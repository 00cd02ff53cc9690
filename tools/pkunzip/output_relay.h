// One output pipe of a child, as the event loop watches it: what comes in
// goes to a function that takes the bytes as they come, or line by line to
// one of our descriptors (-1: nowhere), each line through Printable, so a
// member name in unzip's messages cannot hold an escape sequence.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "event_loop.h"

namespace pkunzip {

class OutputRelay : public platform::EventSource {
 public:
  using Taker = std::function<bool(std::string_view)>;
  // `take`, when set, gets the bytes in place of `to`; once it returns
  // false it gets nothing more, and `refused` is called. `from` is closed
  // when the relay goes.
  OutputRelay(int from, int to, const Taker& take, std::function<void()> refused = {});
  ~OutputRelay() override;
  OutputRelay(const OutputRelay&) = delete;
  OutputRelay& operator=(const OutputRelay&) = delete;

  // Until the end of the pipe was read.
  bool open() const { return open_; }
  // What is held back of a line without its end goes out.
  void Flush();

  int Descriptor() const override { return open_ ? from_ : -1; }
  short Events() const override;
  void OnReady(short revents) override;

 private:
  // Reads what is there; false at end of file.
  bool Pump();
  void WriteAll(const std::string& text) const;

  int from_;
  int to_;
  const Taker& take_;
  std::function<void()> on_refused_;
  std::string pending_;
  bool open_ = true;
  bool refused_ = false;
};

}  // namespace pkunzip
