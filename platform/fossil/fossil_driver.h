// Our FOSSIL driver: the serial-port services 00h to 05h of interrupt 14h,
// over whatever connection a Linux BBS hands a door. Port numbers are the
// FOSSIL ones: 0 for COM1, 1 for COM2 and so on.
#pragma once

#include <cstdint>

namespace fossil {

constexpr std::uint8_t kSetBaudRate = 0x00;  // AL = baud code; returns status
constexpr std::uint8_t kTransmit = 0x01;     // AL = byte, waits for room; returns status
constexpr std::uint8_t kReceive = 0x02;      // waits for a byte; AH = 0, AL = the byte
constexpr std::uint8_t kStatus = 0x03;       // AH = line status, AL = modem status
constexpr std::uint8_t kInitialize = 0x04;   // returns 1954h when a driver is there
constexpr std::uint8_t kDeinitialize = 0x05;

constexpr std::uint16_t kSignature = 0x1954;
constexpr std::uint16_t kStatusCarrier = 0x0080;       // AL bit 7: data carrier detect
constexpr std::uint16_t kStatusDataReady = 0x0100;     // AH bit 0: a byte waits
constexpr std::uint16_t kStatusTransmitEmpty = 0x4000; // AH bit 6
constexpr std::uint16_t kStatusRoomToSend = 0x2000;    // AH bit 5

class Driver {
 public:
  virtual ~Driver() = default;
  // One interrupt 14h request: AH = function, AL = data byte, DX = port.
  // Returns AX.
  virtual std::uint16_t Call(std::uint8_t function, std::uint8_t al, std::int16_t port) = 0;
  // Writes out whatever the driver holds back for its callers.
  virtual void FlushTransmit() {}
  // Whether a caller on any port hung up.
  virtual bool CallerHungUp() const { return false; }
  // Shows what the console holds, then waits up to `milliseconds` for a
  // caller's byte or a hang-up; over at once when a byte is held already.
  virtual void DelayUntilInput(int milliseconds);
};

// The driver the door talks to: the one chosen from the environment unless a
// test installed its own.
namespace detail {
extern Driver* current_driver;  // never null
}
// Inline: the door makes a few requests a byte.
inline Driver& CurrentDriver() { return *detail::current_driver; }
void InstallDriver(Driver* driver);  // nullptr: back to the environment's
// One request to the current driver: Request, in environment_driver.h.

}  // namespace fossil

namespace fossil {
// Writes out whatever the driver still holds for the caller. The door calls it
// before it waits without polling the port (a delay, a child program).
void FlushTransmit();

// The current driver's answers, for the door's waits that are not port
// requests: a child's run stops when the caller hangs up; the wait for the
// rest of a cursor key ends at the caller's next byte.
bool CallerHungUp();
void DelayUntilInput(int milliseconds);

// True when FOSSIL_COM<port+1> puts the caller on standard input and output:
// the sysop's screen and keyboard must then be the controlling terminal.
bool CallerOnStandardIo(std::int16_t port);
}  // namespace fossil
