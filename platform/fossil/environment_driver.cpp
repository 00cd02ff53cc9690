#include "environment_driver.h"

#include <algorithm>

#include "console.h"
#include "port_facts.h"
#include "sysop_log.h"

namespace fossil {

namespace {

// Once a port: out of the way of every later request.
[[gnu::noinline]] std::unique_ptr<ComPort> OpenPort(const PortFacts& facts) {
  std::string error = facts.error;
  std::unique_ptr<Link> link;
  if (facts.config) link = Link::Open(*facts.config, error);
  if (!link) sysop_log::Write("fossil: " + facts.described + ": " + error);
  return std::make_unique<ComPort>(std::move(link), facts.config ? *facts.config : PortConfig{});
}

}  // namespace

EnvironmentDriver::~EnvironmentDriver() = default;  // each Port flushes and restores

ComPort* EnvironmentDriver::PortFor(std::int16_t port) {
  if (port < 0 || port >= kPortCount) return nullptr;
  auto& slot = ports_[static_cast<std::size_t>(port)];
  if (!slot) slot = OpenPort(FactsFor(port));
  return slot.get();
}

const PortFacts& EnvironmentDriver::FactsFor(std::int16_t port) {
  static const PortFacts kOutOfRange = [] {
    PortFacts facts;
    facts.described = "a FOSSIL port out of range";
    facts.error = "no such port (COM1 to COM99)";
    return facts;
  }();
  if (port < 0 || port >= kPortCount) return kOutOfRange;
  auto& slot = facts_[static_cast<std::size_t>(port)];
  if (!slot) slot = std::make_unique<const PortFacts>(ReadPortFacts(port));
  return *slot;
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

bool EnvironmentDriver::CallerHungUp() const {
  return std::any_of(ports_.begin(), ports_.end(), [](const auto& port) { return port && port->HungUp(); });
}

// With no port open (a local door) it is the console's delay.
void EnvironmentDriver::DelayUntilInput(int milliseconds) {
  const bool any_port = std::any_of(ports_.begin(), ports_.end(), [](const auto& port) { return port != nullptr; });
  if (!any_port) {
    Driver::DelayUntilInput(milliseconds);
    return;
  }
  console::Flush();
  if (milliseconds <= 0) return;
  platform::Loop().WaitUntil(
      [this] {
        return std::any_of(ports_.begin(), ports_.end(),
                           [](const auto& port) { return port && (port->HasInput() || port->HungUp()); });
      },
      platform::MonotonicMs() + static_cast<std::uint64_t>(milliseconds));
}

void Driver::DelayUntilInput(int milliseconds) { console::Delay(milliseconds); }

// Destroyed at exit, which writes out what is still buffered and gives the
// caller's terminal its mode back. Made at compile time: the door's three
// FOSSIL calls a byte pay no first-use check.
constinit EnvironmentDriver detail::environment_driver;
constinit Driver* detail::current_driver = &detail::environment_driver;

void InstallDriver(Driver* driver) { detail::current_driver = driver ? driver : &detail::environment_driver; }

void FlushTransmit() { CurrentDriver().FlushTransmit(); }
bool CallerHungUp() { return CurrentDriver().CallerHungUp(); }
void DelayUntilInput(int milliseconds) { CurrentDriver().DelayUntilInput(milliseconds); }

const PortFacts& FactsOfPort(std::int16_t port) { return detail::environment_driver.FactsFor(port); }

bool CallerOnStandardIo(std::int16_t port) {
  return FactsOfPort(port).CallerOnStandardIo();
}

}  // namespace fossil
