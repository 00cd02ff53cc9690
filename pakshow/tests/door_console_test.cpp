#include "door_console.h"

#include <gtest/gtest.h>

#include <vector>

#include "console_testing.h"
#include "door_fixture.h"
#include "headless_backend.h"

namespace {

using door_testing::DoorTest;
using door_testing::ScriptedDriver;
using testing_support::ExitCodeOf;
using testing_support::RowText;
using Request = ScriptedDriver::Request;

constexpr std::uint8_t kStatus = 0x03;
constexpr std::uint8_t kTransmit = 0x01;
constexpr std::uint8_t kReceive = 0x02;

class DoorConsoleTest : public DoorTest {};

TEST_F(DoorConsoleTest, SetPortStoresTheFossilPortNumber) {
  const struct {
    std::int16_t com;
    std::int16_t port;
  } cases[] = {{1, 0}, {2, 1}, {0, -1}, {-3, -4}, {32767, 32766}, {-32767, -32768}, {-32768, -32768}};
  for (const auto& c : cases) {
    SetPort(c.com);
    EXPECT_EQ(Port, c.port) << "COM " << c.com;
  }
}

TEST_F(DoorConsoleTest, BaudRatesGiveTheirFossilCodes) {
  const struct {
    std::int32_t baud;
    std::uint8_t code;
  } cases[] = {{300, 0x43},   {600, 0x63},   {1200, 0x83}, {2400, 0xA3}, {4800, 0xC3},
               {9600, 0xE3},  {19200, 0x03}, {38400, 0x23}, {110, 0x63}, {0, 0x63},
               {-38400, 0x63}, {57600, 0x63}, {115200, 0x63}};
  SetPort(2);
  for (const auto& c : cases) {
    driver.ClearRecord();
    SetBaudRate(c.baud);
    EXPECT_EQ(driver.Requests(), (std::vector<Request>{{0x00, c.code, 1}})) << c.baud;
  }
}

TEST_F(DoorConsoleTest, LocalModeIssuesNothingToTheDriver) {
  SetPort(0);
  SetBaudRate(38400);
  EXPECT_TRUE(InitDriver());
  EXPECT_TRUE(CarrierDetected());
  SendString("local");
  DeinitDriver();
  EXPECT_TRUE(driver.Requests().empty());
  EXPECT_EQ(RowText(1, 1, 6), "local ");
}

TEST_F(DoorConsoleTest, InitDriverIsTrueOnlyForTheFossilSignature) {
  RemoteMode();
  EXPECT_TRUE(InitDriver());
  driver.SetInitAnswer(0x0000);
  EXPECT_FALSE(InitDriver());
  driver.SetInitAnswer(0x1955);
  EXPECT_FALSE(InitDriver());
  EXPECT_EQ(driver.Requests().size(), 3u);
  for (const Request& r : driver.Requests()) EXPECT_EQ(r, (Request{0x04, 0, 0}));
  DeinitDriver();
  EXPECT_EQ(driver.Requests().back(), (Request{0x05, 0, 0}));
}

TEST_F(DoorConsoleTest, SendStringSendsShowsAndChecksTheCarrierPerCharacter) {
  RemoteMode();
  SendString("AB");
  EXPECT_EQ(driver.Requests(), (std::vector<Request>{
                                   {kTransmit, 'A', 0}, {kStatus, 0, 0}, {kTransmit, 'B', 0}, {kStatus, 0, 0}}));
  EXPECT_EQ(RowText(1, 1, 3), "AB ");
}

TEST_F(DoorConsoleTest, EmptyStringDoesNothing) {
  RemoteMode();
  SendString("");
  EXPECT_TRUE(driver.Requests().empty());
  EXPECT_EQ(console::WhereX(), 1);
}

TEST_F(DoorConsoleTest, CarrierLostInTheMiddleOfAStringEndsTheDoorWithCode1) {
  RemoteMode();
  driver.DropCarrierAfterSending(3);
  EXPECT_EQ(ExitCodeOf([] { SendString("HELLO"); }), 1);
  EXPECT_EQ(driver.Sent(), "HEL");
  EXPECT_EQ(RowText(1, 1, 6), "HEL   ");
  EXPECT_EQ(driver.Requests().back(), (Request{kStatus, 0, 0}));
}

TEST_F(DoorConsoleTest, GetKeyServesTheCallerBeforeTheLocalKeyboard) {
  RemoteMode();
  driver.Type("x");
  console::PushKey('y');
  EXPECT_EQ(GetKey(), 'x');
  EXPECT_EQ(driver.Requests(), (std::vector<Request>{{kStatus, 0, 0}, {kStatus, 0, 0}, {kReceive, 0, 0}}));
  EXPECT_EQ(GetKey(), 'y');
}

TEST_F(DoorConsoleTest, GetKeyGivesUpAfter20001EmptyPolls) {
  RemoteMode();
  // Each poll asks for the status twice: once for the carrier, once for data.
  for (int i = 0; i < 2 * 20000; ++i) driver.Gap();
  driver.Type("k");
  EXPECT_EQ(GetKey(), 'k') << "the 20001st poll still reads a key";

  driver.ClearRecord();
  for (int i = 0; i < 2 * 20001; ++i) driver.Gap();
  driver.Type("k");
  EXPECT_EQ(GetKey(), 0);
  EXPECT_EQ(driver.StatusRequests(), 2u * 20001u);
  for (const Request& r : driver.Requests()) EXPECT_EQ(r.function, kStatus);
}

TEST_F(DoorConsoleTest, GetKeyWithNoInputAtAllReturnsZero) {
  RemoteMode();
  EXPECT_EQ(GetKey(), 0);
  EXPECT_EQ(driver.StatusRequests(), 2u * 20001u);
}

TEST_F(DoorConsoleTest, ExtendedLocalKeysComeBackAsTheirScanCodes) {
  RemoteMode();
  console::PushExtendedKey(72);
  EXPECT_EQ(GetKey(), 72);
  driver.Type("H");
  EXPECT_EQ(GetKey(), 72);

  LocalMode();
  console::PushExtendedKey(80);
  EXPECT_EQ(GetKey(), 80);
}

TEST_F(DoorConsoleTest, ANulFromTheCallerCountsAsAnEmptyPoll) {
  RemoteMode();
  driver.Type(std::string_view("\0P", 2));
  EXPECT_EQ(GetKey(), 'P');
}

TEST_F(DoorConsoleTest, LocalGetKeyWaitsWithoutLimit) {
  LocalMode();
  EXPECT_THROW(GetKey(), console::KeyQueueDry);
  EXPECT_TRUE(driver.Requests().empty());
}

TEST_F(DoorConsoleTest, GetKeyEndsTheDoorWhenTheCarrierIsGone) {
  RemoteMode();
  driver.Type("x");
  driver.DropCarrier();
  EXPECT_EQ(ExitCodeOf([] { GetKey(); }), 1);
  EXPECT_EQ(driver.Requests(), (std::vector<Request>{{kStatus, 0, 0}}));
}

TEST_F(DoorConsoleTest, KeyWaitingInRemoteModeLooksOnlyAtTheCaller) {
  RemoteMode();
  console::PushKey('l');
  EXPECT_FALSE(KeyWaiting());
  driver.Type("c");
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(driver.Requests(), (std::vector<Request>{{kStatus, 0, 0}, {kStatus, 0, 0}}));
  driver.DropCarrier();
  EXPECT_EQ(ExitCodeOf([] { KeyWaiting(); }), 1);

  LocalMode();
  EXPECT_TRUE(KeyWaiting());
}

TEST_F(DoorConsoleTest, FlushToCallerReachesTheDriverOnlyInRemoteMode) {
  LocalMode();
  FlushToCaller();
  EXPECT_EQ(driver.Flushes(), 0u);
  RemoteMode();
  FlushToCaller();
  EXPECT_EQ(driver.Flushes(), 1u);
}

}  // namespace
