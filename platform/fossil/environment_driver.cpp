#include "environment_driver.h"

#include "door32_drop_file.h"
#include "port_config.h"
#include "sysop_log.h"

namespace fossil {

namespace {

std::unique_ptr<ComPort> OpenPort(std::int16_t port) {
  const PortSetting setting = PortSettingFromEnvironment(port);
  ParsedPortConfig parsed = ParsePortConfig(setting.value);
  std::string error = parsed.error;
  // A drop file tells the connection's kind, telnet or not, only when read.
  if (parsed.config && parsed.config->kind == LinkKind::kDoor32) parsed.config = ResolveDoor32(*parsed.config, error);
  std::unique_ptr<Link> link;
  if (parsed.config) link = Link::Open(*parsed.config, error);
  if (!link) sysop_log::Write("fossil: " + setting.described + ": " + error);
  return std::make_unique<ComPort>(std::move(link), parsed.config ? *parsed.config : PortConfig{});
}

}  // namespace

EnvironmentDriver::~EnvironmentDriver() = default;  // each Port flushes and restores

ComPort* EnvironmentDriver::PortFor(std::int16_t port) {
  if (port < 0 || port >= kPortCount) return nullptr;
  auto& slot = ports_[static_cast<std::size_t>(port)];
  if (!slot) slot = OpenPort(port);
  return slot.get();
}

std::uint16_t EnvironmentDriver::Call(std::uint8_t function, std::uint8_t al, std::int16_t port_number) {
  ComPort* port = PortFor(port_number);
  if (!port) return 0;
  switch (function) {
    case kSetBaudRate: return port->SetLineFormat(al);
    case kTransmit: return port->Transmit(al);
    case kReceive: return port->Receive();
    case kStatus: return port->Status();
    case kInitialize: return port->Initialize();
    case kDeinitialize: port->Deinitialize(); return 0;
    default: return 0;
  }
}

void EnvironmentDriver::FlushTransmit() {
  for (auto& port : ports_)
    if (port) port->Flush();
}

namespace {
// Destroyed at exit, which writes out what is still buffered and gives the
// caller's terminal its mode back. Made at compile time: the door's three
// FOSSIL calls a byte pay no first-use check.
constinit EnvironmentDriver g_environment_driver;
}  // namespace

constinit Driver* detail::current_driver = &g_environment_driver;

void InstallDriver(Driver* driver) { detail::current_driver = driver ? driver : &g_environment_driver; }

void FlushTransmit() { CurrentDriver().FlushTransmit(); }

bool CallerOnStandardIo(std::int16_t port) {
  if (port < 0) return false;
  const PortSetting setting = PortSettingFromEnvironment(port);
  const ParsedPortConfig parsed = ParsePortConfig(setting.value);
  return parsed.config && parsed.config->kind == LinkKind::kStandardIo;
}

}  // namespace fossil
