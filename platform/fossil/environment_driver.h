// The driver a door gets on Linux: each FOSSIL port is the connection that
// FOSSIL_COM<n> names (see port_config.h), opened on the port's first call.
// A setting that cannot be opened is reported once in the sysop log; that
// port then has no driver signature and no carrier.
#pragma once

#include <array>
#include <memory>

#include "fossil_driver.h"
#include "com_port.h"
#include "port_facts.h"

namespace fossil {

class EnvironmentDriver final : public Driver {
 public:
  static constexpr std::int16_t kPortCount = 99;  // COM1 to COM99

  constexpr EnvironmentDriver() = default;
  ~EnvironmentDriver() override;  // flushes every port and restores terminals

  // Status and transmit, the door's requests of every byte, take the
  // shortest way: inline, no jump table, nothing of a port's first opening.
  std::uint16_t Call(std::uint8_t function, std::uint8_t al, std::int16_t port_number) override {
    if (port_number < 0 || port_number >= kPortCount) [[unlikely]] return 0;
    ComPort* port = ports_[static_cast<std::size_t>(port_number)].get();
    if (!port) [[unlikely]] return OpenThenCall(function, al, port_number);
    if (function == kStatus) return port->Status();
    if (function == kTransmit) return port->Transmit(al);
    return SeldomCall(*port, function, al);
  }
  void FlushTransmit() override;
  bool CallerHungUp() const override;
  void DelayUntilInput(int milliseconds) override;

  // The port, opened from the environment if this is its first use; null for
  // a port number out of range.
  ComPort* PortFor(std::int16_t port);
  // The port if it is open already; null otherwise.
  ComPort* PortIfOpen(std::int16_t port) const {
    if (port < 0 || port >= kPortCount) return nullptr;
    return ports_[static_cast<std::size_t>(port)].get();
  }

  // What the port's setting says, read from the environment on the first
  // question about the port or its first use; the port opens what it says.
  const PortFacts& FactsFor(std::int16_t port);

 private:
  std::uint16_t OpenThenCall(std::uint8_t function, std::uint8_t al, std::int16_t port_number);
  static std::uint16_t SeldomCall(ComPort& port, std::uint8_t function, std::uint8_t al);

  std::array<std::unique_ptr<ComPort>, kPortCount> ports_;
  std::array<std::unique_ptr<const PortFacts>, kPortCount> facts_;
};

namespace detail {
extern EnvironmentDriver environment_driver;
}

// One request to the current driver. The door makes a few a byte: the
// environment's driver takes them inline, without a virtual call.
inline std::uint16_t Request(std::uint8_t function, std::uint8_t al, std::int16_t port) {
  if (detail::current_driver == &detail::environment_driver) [[likely]] {
    return detail::environment_driver.Call(function, al, port);
  }
  return detail::current_driver->Call(function, al, port);
}

// The open port that requests to `port` reach when the environment's driver
// is the current one: a run of requests may go to it straight, with the
// checks of Request made once for the run. Null otherwise (another driver,
// a port not open yet): the requests then go through Request.
inline ComPort* PortOfRequests(std::int16_t port) {
  if (detail::current_driver != &detail::environment_driver) return nullptr;
  return detail::environment_driver.PortIfOpen(port);
}

}  // namespace fossil
