// The seam between the console core and what shows it: the headless back end
// for tests and programs without a terminal, the terminal back end for people.
// The core owns the screen state (video memory, cursor, cursor shape, DAC);
// a back end only presents it and brings keys in through console::PushKey.
#pragma once

#include <cstdint>

namespace console {

struct CursorState {
  int column;  // 1-based screen column and row
  int row;
  std::uint16_t shape;  // as set through the BIOS service 01h
};
CursorState Cursor();

class Backend {
 public:
  virtual ~Backend() = default;

  // Shows video memory, the cursor and the DAC as they are now. Called with
  // `urgent` false after output, so the back end may skip it to keep to a
  // frame rate; with true whenever the program is about to wait or leave.
  virtual void Present(bool urgent) = 0;

  // Waits up to timeout_ms (negative: without limit) for keys and pushes them.
  // Returns false when no key can ever come again (input at its end).
  virtual bool WaitForInput(int timeout_ms) = 0;

  // A fixed delay. Keys typed meanwhile are kept for later.
  virtual void Sleep(int milliseconds) = 0;
  virtual std::uint64_t NowMilliseconds() = 0;

  virtual void Tone(int hertz) = 0;  // 0 ends the tone
  virtual void Bell() = 0;

  // Around a child program that takes over the terminal (a command shell).
  virtual void ReleaseTerminal() {}
  virtual void ReclaimTerminal() {}

  // Leaves the terminal exactly as it was found. Called once on the way out.
  virtual void Restore() {}
};

// The back end in use. There is none until one is installed: a program
// installs its own at its start (platform::RunProgram), a test, fuzzer or
// benchmark the headless one; the console used with none ends the process
// with a one-line message on standard error (abort).
Backend& CurrentBackend();
void InstallBackend(Backend* backend);  // nullptr: none

}  // namespace console
