#include "door_console.h"

#include <algorithm>
#include <limits>

#include "ansi_emulator.h"
#include "console.h"
#include "console_backend.h"
#include "door_log.h"
#include "environment_driver.h"
#include "program.h"
#include "session_limits.h"

std::int16_t Port = 0;

namespace {

// The door's usual case is a caller: the byte paths are laid out for it.
bool LocalMode() { return Port < 0; }

std::uint16_t Fossil(std::uint8_t function, std::uint8_t al = 0) {
  return fossil::Request(function, al, Port);
}

[[noreturn]] void CarrierLost() { platform::Exit(1); }

// Local mode: sleeps on the keyboard until a key is there (true) or no key
// can ever come (false); a limit of the session that runs out meanwhile ends
// the wait.
bool WaitForLocalKey() {
  while (!console::KeyPressed()) {
    EndWaitIfLimitReached();
    console::Flush();
    if (!console::CurrentBackend().WaitForInput(MsUntilLimit().value_or(-1))) {
      NoteEndReason(255, "no keyboard in local mode: no terminal, or its input ended");
      return false;
    }
  }
  return true;
}

// The idle limit of GetKey: one empty poll more than this in a row gives 0.
constexpr std::uint32_t kIdlePollLimit = 20000;

}  // namespace

std::uint8_t BaudCode(std::int32_t baud_rate) {
  switch (baud_rate) {
    case 300: return 0x43;
    case 600: return 0x63;
    case 1200: return 0x83;
    case 2400: return 0xA3;
    case 4800: return 0xC3;
    case 9600: return 0xE3;
    case 19200: return 0x03;
    case 38400: return 0x23;
    default: return 0x63;
  }
}

std::int16_t FossilPort(std::int16_t com_port) {
  return static_cast<std::int16_t>(std::max<int>(com_port - 1, std::numeric_limits<std::int16_t>::min()));
}

void SetPort(std::int16_t com_port) { Port = FossilPort(com_port); }

void SetBaudRate(std::int32_t baud_rate) {
  if (LocalMode()) return;
  Fossil(fossil::kSetBaudRate, BaudCode(baud_rate));
}

void SendChar(std::uint8_t c) {
  if (LocalMode()) [[unlikely]] return;
  Fossil(fossil::kTransmit, c);
}

std::uint8_t ReceiveChar() { return static_cast<std::uint8_t>(Fossil(fossil::kReceive) & 0xFF); }

std::uint16_t PortStatus() { return Fossil(fossil::kStatus); }

bool InitDriver() {
  if (LocalMode()) return true;
  return Fossil(fossil::kInitialize) == fossil::kSignature;
}

void DeinitDriver() {
  if (LocalMode()) return;
  Fossil(fossil::kDeinitialize);
}

bool CarrierDetected() {
  if (LocalMode()) [[unlikely]] return true;
  return (PortStatus() & fossil::kStatusCarrier) != 0;
}

void SendCharacter(std::uint8_t c) {
  if (!LocalMode()) [[likely]] SendChar(c);
  AnsiWrite(c);
  if (!CarrierDetected()) CarrierLost();
}

namespace {

// SendUntilKeyWaiting in remote mode, with `status` and `transmit` the
// requests 03h and 01h.
template <typename Status, typename Transmit>
SentRun SendToCallerUntilKeyWaiting(std::string_view text, Status status, Transmit transmit) {
  std::size_t sent = 0;
  bool key_waiting = false;
  bool carrier = true;
  while (sent < text.size() && !key_waiting) {
    const std::uint16_t line = status();  // KeyWaiting
    if ((line & fossil::kStatusCarrier) == 0) {
      carrier = false;
      break;
    }
    key_waiting = (line & fossil::kStatusDataReady) != 0;
    transmit(static_cast<std::uint8_t>(text[sent++]));
    if ((status() & fossil::kStatusCarrier) == 0) {  // CarrierDetected
      carrier = false;
      break;
    }
  }
  // Everything sent is drawn, also before the door ends on a lost carrier.
  AnsiWrite(text.substr(0, sent));
  if (!carrier) CarrierLost();
  return {sent, key_waiting};
}

}  // namespace

SentRun SendUntilKeyWaiting(std::string_view text) {
  if (LocalMode()) {
    std::size_t sent = 0;
    bool key_waiting = false;
    while (sent < text.size() && !key_waiting) {
      key_waiting = KeyWaiting();
      AnsiWrite(static_cast<std::uint8_t>(text[sent++]));
    }
    return {sent, key_waiting};
  }
  if (fossil::ComPort* port = fossil::PortOfRequests(Port)) {
    return SendToCallerUntilKeyWaiting(
        text, [port] { return port->Status(); }, [port](std::uint8_t c) { port->Transmit(c); });
  }
  return SendToCallerUntilKeyWaiting(text, [] { return PortStatus(); }, [](std::uint8_t c) { SendChar(c); });
}

void SendString(String255 text) {
  for (std::size_t i = 0; i < text.Length(); ++i) SendCharacter(static_cast<std::uint8_t>(text[i]));
}

std::uint8_t GetKey() {
  std::uint32_t idle = 0;
  for (;;) {
    if (!CarrierDetected()) CarrierLost();
    EndWaitIfLimitReached();
    std::uint8_t key = 0;
    if (LocalMode()) {
      WaitForLocalKey();
      key = console::ReadKey();
    } else if ((PortStatus() & fossil::kStatusDataReady) != 0) {
      key = ReceiveChar();
    } else if (console::KeyPressed()) {
      // The 0 before an extended key counts as an empty poll, so the scan
      // code comes back on its own.
      key = console::ReadKey();
    }
    if (key == 0) ++idle;
    if (key != 0) {
      NoteKey();
      return key;
    }
    if (idle > kIdlePollLimit) return 0;
  }
}

bool KeyWaiting() {
  if (LocalMode()) [[unlikely]] return console::KeyPressed();
  const std::uint16_t status = PortStatus();
  if ((status & fossil::kStatusCarrier) == 0) CarrierLost();
  return (status & fossil::kStatusDataReady) != 0;
}

void WaitForKeyWaiting() {
  while (!KeyWaiting()) {
    EndWaitIfLimitReached();
    // Input at its end can never bring the key: end as on Ctrl+Break.
    if (LocalMode() && !WaitForLocalKey()) console::SignalBreak();
  }
}

void FlushToCaller() {
  if (!LocalMode()) fossil::FlushTransmit();
}
