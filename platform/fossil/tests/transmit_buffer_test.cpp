// The port's transmit buffer: 01h's block, telnet replies past it, and what
// is left after a write took part of it.
#include "transmit_buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace fossil {
namespace {

std::string Held(const TransmitBuffer& buffer) {
  return std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.Size());
}

std::string Bytes(std::size_t count, std::size_t from = 0) {
  std::string bytes;
  for (std::size_t i = 0; i < count; ++i) bytes.push_back(static_cast<char>('a' + (from + i) % 26));
  return bytes;
}

TEST(TransmitBufferTest, ABlockFillsByteByByteUpToItsSize) {
  TransmitBuffer buffer(8);
  EXPECT_TRUE(buffer.Empty());
  for (const char c : Bytes(7)) buffer.Push(static_cast<std::uint8_t>(c));
  EXPECT_FALSE(buffer.Full());
  buffer.Push('h');
  EXPECT_TRUE(buffer.Full());
  EXPECT_EQ(Held(buffer), Bytes(8));
}

// Telnet replies to a full block grow it, more than once if need be, and no
// byte held before them is lost or moved.
TEST(TransmitBufferTest, RepliesPastAFullBlockKeepEveryByteInOrder) {
  TransmitBuffer buffer(8);
  for (const char c : Bytes(8)) buffer.Push(static_cast<std::uint8_t>(c));
  const std::string replies = Bytes(3, 8) + Bytes(30, 11);
  buffer.Append(reinterpret_cast<const std::uint8_t*>(replies.data()), 3);
  buffer.Append(reinterpret_cast<const std::uint8_t*>(replies.data()) + 3, 30);
  EXPECT_EQ(Held(buffer), Bytes(41));
  EXPECT_TRUE(buffer.Full());
}

TEST(TransmitBufferTest, WhatAWriteLeftStaysInFrontAndTheBlockHasRoomAgain) {
  TransmitBuffer buffer(8);
  for (const char c : Bytes(8)) buffer.Push(static_cast<std::uint8_t>(c));
  buffer.DropFront(5);
  EXPECT_EQ(Held(buffer), Bytes(3, 5));
  EXPECT_FALSE(buffer.Full());
  buffer.Push('z');
  EXPECT_EQ(Held(buffer), Bytes(3, 5) + "z");
  buffer.DropFront(4);
  EXPECT_TRUE(buffer.Empty());
}

}  // namespace
}  // namespace fossil
