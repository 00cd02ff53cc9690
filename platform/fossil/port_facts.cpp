#include "port_facts.h"

#include <unistd.h>

namespace fossil {

PortFacts ReadPortFacts(std::int16_t port) {
  PortFacts facts;
  const PortSetting setting = PortSettingFromEnvironment(port);
  facts.described = setting.described;
  ParsedPortConfig parsed = ParsePortConfig(setting.value);
  facts.error = parsed.error;
  facts.config = parsed.config;
  // A drop file tells the connection's kind only when read.
  if (facts.config && facts.config->kind == LinkKind::kDoor32) {
    ResolvedDoor32 resolved = ResolveDoor32(*facts.config, facts.error);
    facts.config = resolved.connection;
    facts.session = resolved.session;
  }
  if (!facts.config) return facts;
  switch (facts.config->kind) {
    case LinkKind::kStandardIo: facts.caller_descriptors = {STDIN_FILENO, STDOUT_FILENO}; break;
    case LinkKind::kDescriptor: facts.caller_descriptors = {facts.config->descriptor}; break;
    case LinkKind::kDevice: facts.caller_device = facts.config->device; break;
    case LinkKind::kTcp:
    case LinkKind::kDoor32: break;
  }
  return facts;
}

}  // namespace fossil
