// The door console: the only channel through which the door talks once it has
// started. Thin wrappers over the FOSSIL functions 00h to 05h, and the three
// door-level operations the rest of the door uses: SendString, GetKey and
// KeyWaiting. A negative Port is local mode: no serial side at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "counted_string.h"

// FOSSIL port number, 0 for COM1; negative for local mode.
extern std::int16_t Port;

// The FOSSIL speed code for a baud rate (600 baud for anything unknown).
std::uint8_t BaudCode(std::int32_t baud_rate);

// The FOSSIL port of a COM port number: one less, and negative (local mode)
// for every COM port of 0 or less, -32768 included.
std::int16_t FossilPort(std::int16_t com_port);
void SetPort(std::int16_t com_port);
void SetBaudRate(std::int32_t baud_rate);
void SendChar(std::uint8_t c);
std::uint8_t ReceiveChar();
std::uint16_t PortStatus();
bool InitDriver();
void DeinitDriver();
bool CarrierDetected();

// Sends every character to the caller and draws it locally; ends the door
// with exit code 1 as soon as the carrier is gone.
void SendString(String255 text);
// One character as SendString sends it, without a string built around it.
void SendCharacter(std::uint8_t c);
// SendCharacter for each character of `text` in turn, each one after a
// KeyWaiting test; stops after the character during which a key was found
// waiting. The local screen draws the characters sent together at the end
// (and before the door ends on a lost carrier): the same screen, drawn a run
// at a time. Returns how many were sent and whether a key stopped it.
struct SentRun {
  std::size_t sent;
  bool key_waiting;
};
SentRun SendUntilKeyWaiting(std::string_view text);
// One key, caller first; 0 when none came within the count of empty polls.
// The caller's time or the idle limit running out ends the wait
// (SessionLimitReached, session_limits.h).
std::uint8_t GetKey();
// In remote mode only the caller's input counts.
bool KeyWaiting();

// Polls KeyWaiting until it is true. In local mode it sleeps on the keyboard
// instead of spinning. A limit of the session ends it as it ends GetKey.
void WaitForKeyWaiting();
// Hands the caller everything the driver still holds; the door calls it
// before it waits without polling the port.
void FlushToCaller();
