// The DOOR32.SYS drop file a BBS writes for a door: line 1 is the comm type
// (0 local, 1 serial, 2 telnet), line 2 the handle of the caller's connection,
// which on Linux is the descriptor the BBS left open for the door. Of the
// lines after them the door uses the caller's handle (7), the minutes left
// (9), the emulation (10) and the node (11); none of them is required.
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

// What lines 3 to 11 tell of the caller and the node, where they are there
// and make sense.
struct Door32Session {
  std::string user_handle;          // line 7
  std::optional<int> minutes_left;  // line 9
  std::optional<int> emulation;     // line 10: 0 ASCII, 1 ANSI, 2 Avatar, 3 RIP, 4 all
  std::optional<int> node;          // line 11

  bool operator==(const Door32Session&) const = default;
};

struct ParsedDoor32 {
  std::optional<Door32Connection> connection;
  Door32Session session;
  std::string error;  // one line, when connection is empty
};

// Lines 1 and 2 must be there, each ending in LF or CR LF; the others are
// read as far as the file goes.
ParsedDoor32 ParseDoor32(std::string_view text);

struct ResolvedDoor32 {
  std::optional<PortConfig> connection;
  Door32Session session;
};

// Reads the drop file of a door32: setting (the same name in the other letter
// case when the file is not there: DOOR32.SYS or door32.sys) and gives the
// setting of the connection it names: the descriptor, a plain byte stream for
// comm types 1 and 2 (a BBS that speaks telnet to the caller itself hands
// the door the bytes alone), telnet as the BBS negotiated it with ,telnet,
// and ,utf8 and ,home kept. Comm type 0 has no caller's connection and is an
// error, as is a file that cannot be read or is malformed.
ResolvedDoor32 ResolveDoor32(const PortConfig& door32, std::string& error);

}  // namespace fossil
