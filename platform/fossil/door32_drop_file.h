// The DOOR32.SYS drop file a BBS writes for a door: line 1 is the comm type
// (0 local, 1 serial, 2 telnet), line 2 the handle of the caller's connection,
// which on Linux is the descriptor the BBS left open for the door. The lines
// after them (speed, BBS name, user, time left, ...) are not the driver's.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "port_config.h"

namespace fossil {

enum class Door32CommType { kLocal = 0, kSerial = 1, kTelnet = 2 };

struct Door32Connection {
  Door32CommType type = Door32CommType::kLocal;
  int handle = -1;
};

struct ParsedDoor32 {
  std::optional<Door32Connection> connection;
  std::string error;  // one line, when connection is empty
};

// The first two lines of the file's text; each must end in LF or CR LF.
ParsedDoor32 ParseDoor32(std::string_view text);

// Reads the drop file of a door32: setting and gives the setting of the
// connection it names: the descriptor, with telnet (as the BBS negotiated
// it) for comm type 2, a plain byte stream for comm type 1, and ,utf8 kept.
// Comm type 0 has no caller's connection and is an error, as is a file that
// cannot be read or is malformed.
std::optional<PortConfig> ResolveDoor32(const PortConfig& door32, std::string& error);

}  // namespace fossil
