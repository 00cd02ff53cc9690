#include "environment_driver.h"

#include "door32_drop_file.h"
#include "port_config.h"
#include "sysop_log.h"

namespace fossil {

namespace {

// Once a port: out of the way of every later request.
[[gnu::noinline]] std::unique_ptr<ComPort> OpenPort(std::int16_t port) {
  const PortSetting setting = PortSettingFromEnvironment(port);
  ParsedPortConfig parsed = ParsePortConfig(setting.value);
  std::string error = parsed.error;
  // A drop file tells the connection's kind, telnet or not, only when read;
  // ,home stays as the setting says.
  if (parsed.config && parsed.config->kind == LinkKind::kDoor32) {
    const bool home = parsed.config->home;
    parsed.config = ResolveDoor32(*parsed.config, error);
    if (parsed.config) parsed.config->home = home;
  }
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

std::uint16_t EnvironmentDriver::SeldomCall(ComPort& port, std::uint8_t function, std::uint8_t al) {
  switch (function) {
    case kSetBaudRate: return port.SetLineFormat(al);
    case kReceive: return port.Receive();
    case kInitialize: return port.Initialize();
    case kDeinitialize: port.Deinitialize(); return 0;
    default: return 0;
  }
}

std::uint16_t EnvironmentDriver::OpenThenCall(std::uint8_t function, std::uint8_t al, std::int16_t port_number) {
  PortFor(port_number);
  return Call(function, al, port_number);
}

void EnvironmentDriver::FlushTransmit() {
  for (auto& port : ports_)
    if (port) port->Flush();
}

// Destroyed at exit, which writes out what is still buffered and gives the
// caller's terminal its mode back. Made at compile time: the door's three
// FOSSIL calls a byte pay no first-use check.
constinit EnvironmentDriver detail::environment_driver;
constinit Driver* detail::current_driver = &detail::environment_driver;

void InstallDriver(Driver* driver) { detail::current_driver = driver ? driver : &detail::environment_driver; }

void FlushTransmit() { CurrentDriver().FlushTransmit(); }

bool CallerOnStandardIo(std::int16_t port) {
  if (port < 0) return false;
  const PortSetting setting = PortSettingFromEnvironment(port);
  const ParsedPortConfig parsed = ParsePortConfig(setting.value);
  return parsed.config && parsed.config->kind == LinkKind::kStandardIo;
}

}  // namespace fossil
