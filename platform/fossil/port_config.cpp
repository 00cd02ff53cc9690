#include "port_config.h"

#include <charconv>
#include <cstdlib>

namespace fossil {

namespace {

std::optional<int> WholeNumber(std::string_view text, int max) {
  int value = 0;
  if (text.empty()) return std::nullopt;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0 || value > max) {
    return std::nullopt;
  }
  return value;
}

ParsedPortConfig Refuse(std::string reason) { return {std::nullopt, std::move(reason)}; }

ParsedPortConfig ParseTcp(std::string_view rest, PortConfig config) {
  std::string_view host;
  std::string_view service;
  if (!rest.empty() && rest.front() == '[') {
    const auto close = rest.find(']');
    if (close == std::string_view::npos || close + 1 >= rest.size() || rest[close + 1] != ':') {
      return Refuse("expected tcp:[<IPv6 address>]:<port>");
    }
    host = rest.substr(1, close - 1);
    service = rest.substr(close + 2);
  } else {
    const auto colon = rest.rfind(':');
    if (colon == std::string_view::npos) return Refuse("expected tcp:<host>:<port>");
    host = rest.substr(0, colon);
    service = rest.substr(colon + 1);
  }
  if (host.empty()) return Refuse("no host name before the port");
  const auto number = WholeNumber(service, 65535);
  if (!number || *number == 0) return Refuse("the port must be a number from 1 to 65535");
  config.kind = LinkKind::kTcp;
  config.host = std::string(host);
  config.service = std::to_string(*number);
  return {config, {}};
}

}  // namespace

ParsedPortConfig ParsePortConfig(std::string_view value) {
  PortConfig config;
  std::string_view link = value;
  const auto comma = value.find(',');
  if (comma != std::string_view::npos) {
    link = value.substr(0, comma);
    std::string_view options = value.substr(comma + 1);
    while (true) {
      const auto next = options.find(',');
      const std::string_view option = options.substr(0, next);
      if (option == "telnet") {
        config.telnet = true;
      } else if (option == "utf8") {
        config.utf8 = true;
      } else if (option == "home") {
        config.home = true;
      } else {
        return Refuse("unknown option \"" + std::string(option) + "\" (the options are telnet, utf8 and home)");
      }
      if (next == std::string_view::npos) break;
      options.remove_prefix(next + 1);
    }
  }

  if (link == "stdio") {
    config.kind = LinkKind::kStandardIo;
    return {config, {}};
  }
  if (link.starts_with("fd:")) {
    const auto number = WholeNumber(link.substr(3), 1 << 30);
    if (!number) return Refuse("fd: must be followed by a descriptor number");
    config.kind = LinkKind::kDescriptor;
    config.descriptor = *number;
    return {config, {}};
  }
  if (link.starts_with("tcp:")) return ParseTcp(link.substr(4), config);
  if (link.starts_with("door32:")) {
    if (link.size() == 7) return Refuse("door32: must be followed by the path of the drop file");
    config.kind = LinkKind::kDoor32;
    config.drop_file = std::string(link.substr(7));
    return {config, {}};
  }
  if (link.starts_with("/") && link.size() > 1) {
    config.kind = LinkKind::kDevice;
    config.device = std::string(link);
    return {config, {}};
  }
  if (link.empty()) return Refuse("empty setting");
  return Refuse("unknown connection (use stdio, fd:<N>, tcp:<host>:<port>, door32:<path> or a device path)");
}

std::string PortVariableName(std::int16_t port) {
  return "FOSSIL_COM" + std::to_string(static_cast<int>(port) + 1);
}

PortSetting PortSettingFromEnvironment(std::int16_t port) {
  const std::string name = PortVariableName(port);
  if (const char* value = std::getenv(name.c_str())) {
    return {value, name + "=" + value};
  }
  std::string device = "/dev/ttyS" + std::to_string(static_cast<int>(port));
  return {device, device + " (" + name + " unset)"};
}

}  // namespace fossil
