// Which connection a FOSSIL port stands for. The BBS names it for COM port n
// (FOSSIL port n-1) in the environment variable FOSSIL_COM<n>:
//   stdio                the caller on standard input and output
//   fd:<N>               a connected socket or tty left open as descriptor N
//   tcp:<host>:<port>    a port the BBS listens on for the door
//   /dev/...             a serial line (or any tty device)
//   door32:<path>        the connection a DOOR32.SYS drop file names
// each optionally followed by ",telnet" when the driver has to speak telnet
// itself (after door32:, when the BBS hands over the caller's own telnet
// connection rather than the bytes alone) and ",utf8" when the caller's
// terminal speaks UTF-8 instead of code page 437. ",home" sends ESC[H after
// every ESC[2J and nothing else changes: a code page 437 caller on a terminal
// that does not home the cursor on a clear screen (",utf8" does it as well).
// Unset means the serial line /dev/ttyS<n-1>.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fossil {

enum class LinkKind {
  kStandardIo,
  kDescriptor,
  kTcp,
  kDevice,
  kDoor32,
};

struct PortConfig {
  LinkKind kind = LinkKind::kDevice;
  int descriptor = -1;      // kDescriptor
  std::string host;         // kTcp, without brackets
  std::string service;      // kTcp, the port number as text
  std::string device;       // kDevice
  std::string drop_file;    // kDoor32
  bool telnet = false;
  // With telnet: the BBS has negotiated the options with the caller already,
  // so the driver keeps to that and offers none of its own.
  bool telnet_negotiated = false;
  bool utf8 = false;
  bool home = false;  // ESC[H after every ESC[2J

  bool operator==(const PortConfig&) const = default;
};

struct ParsedPortConfig {
  std::optional<PortConfig> config;
  std::string error;  // why the value was refused, when config is empty
};

ParsedPortConfig ParsePortConfig(std::string_view value);

// "FOSSIL_COM1" for FOSSIL port 0.
std::string PortVariableName(std::int16_t port);

// What the environment says for this port: the variable's value, or the
// default serial device when it is unset. `described` names where it came
// from, for messages ("FOSSIL_COM1=tcp:x" or "/dev/ttyS0 (FOSSIL_COM1 unset)").
struct PortSetting {
  std::string value;
  std::string described;
};
PortSetting PortSettingFromEnvironment(std::int16_t port);

}  // namespace fossil
