// The driver a door gets on Linux: each FOSSIL port is the connection that
// FOSSIL_COM<n> names (see port_config.h), opened on the port's first call.
// A setting that cannot be opened is reported once in the sysop log; that
// port then has no driver signature and no carrier.
#pragma once

#include <array>
#include <memory>

#include "fossil_driver.h"
#include "com_port.h"

namespace fossil {

class EnvironmentDriver final : public Driver {
 public:
  static constexpr std::int16_t kPortCount = 99;  // COM1 to COM99

  constexpr EnvironmentDriver() = default;
  ~EnvironmentDriver() override;  // flushes every port and restores terminals

  std::uint16_t Call(std::uint8_t function, std::uint8_t al, std::int16_t port) override;
  void FlushTransmit() override;

  // The port, opened from the environment if this is its first use; null for
  // a port number out of range.
  ComPort* PortFor(std::int16_t port);

 private:
  [[gnu::noinline]] std::uint16_t OpenThenCall(std::uint8_t function, std::uint8_t al, std::int16_t port_number);

  std::array<std::unique_ptr<ComPort>, kPortCount> ports_;
};

}  // namespace fossil
