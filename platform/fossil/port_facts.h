// What the setting of a FOSSIL port tells the door beyond the connection
// itself: where the caller's line is, so that nothing meant for the sysop
// goes there, and what the BBS's drop file says of the caller and the node.
// The door's driver reads them once a port, for the port it opens and for
// the door that asks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "door32_drop_file.h"
#include "port_config.h"

namespace fossil {

struct PortFacts {
  std::string described;  // where the setting came from, for messages
  // The connection to open; empty when the setting cannot be used.
  std::optional<PortConfig> config;
  std::string error;  // why, when config is empty
  // The caller's line: descriptors the door inherits, or a device path.
  std::vector<int> caller_descriptors;
  std::string caller_device;
  Door32Session session;  // empty without a drop file

  bool CallerOnStandardIo() const { return config && config->kind == LinkKind::kStandardIo; }
};

// What the environment and the drop file it names say of FOSSIL port
// `port` (0 for COM1) now.
PortFacts ReadPortFacts(std::int16_t port);

// The door's driver's facts of the port, read once (environment_driver.cpp).
const PortFacts& FactsOfPort(std::int16_t port);

}  // namespace fossil
