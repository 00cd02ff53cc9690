// The caller on standard input and output (a pty or a socket from the BBS),
// and a tty named by its device path: through a real door process.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <string.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "environment_driver.h"
#include "link_fixture.h"

namespace fossil {
namespace {

using testing::Door;
using testing::ReadFor;
using testing::ReadUntilQuiet;
using testing::ScopedEnvironment;
using testing::SocketPair;
using testing::StartDoor;
using testing::StatusUntil;
using testing::WriteAll;

TEST(StandardIoLinkTest, PtyIsRawWhileTheDoorRunsAndRestoredAfter) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios before{};
  tcgetattr(slave, &before);
  ASSERT_TRUE(before.c_lflag & ECHO);

  Door door(StartDoor(slave, slave, "stdio"));
  EXPECT_EQ(ReadFor(master, 29), "READY /nonexistent unmarked\r\n");
  // Interrupt, line editing and CR mapping would change these bytes; echo by
  // the terminal would double them.
  WriteAll(master, "ab\x03\x7f\r\n\x1a");
  EXPECT_EQ(ReadFor(master, 7), "ab\x03\x7f\r\n\x1a");
  WriteAll(master, "~s");
  EXPECT_EQ(ReadFor(master, 12), "STDIO NULL\r\n");
  WriteAll(master, "~q");
  EXPECT_EQ(ReadFor(master, 5), "BYE\r\n");
  EXPECT_EQ(door.Wait(), 0);

  termios after{};
  tcgetattr(slave, &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  close(slave);
  close(master);
}

TEST(StandardIoLinkTest, PtyModeComesBackWhenASignalEndsTheDoor) {
  for (const int signal_number : {SIGTERM, SIGHUP}) {
    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios before{};
    tcgetattr(slave, &before);
    Door door(StartDoor(slave, slave, "stdio"));
    EXPECT_EQ(ReadFor(master, 29), "READY /nonexistent unmarked\r\n");
    termios during{};
    tcgetattr(slave, &during);
    EXPECT_FALSE(during.c_lflag & ECHO);
    door.Signal(signal_number);
    EXPECT_EQ(door.Wait(), -signal_number);
    termios after{};
    tcgetattr(slave, &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag) << strsignal(signal_number);
    EXPECT_EQ(after.c_iflag, before.c_iflag) << strsignal(signal_number);
    close(slave);
    close(master);
  }
}

TEST(StandardIoLinkTest, HangupOfThePtyEndsTheDoorWithCodeOne) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  Door door(StartDoor(slave, slave, "stdio,telnet"));
  close(slave);
  ReadFor(master, 12 + 29);  // the telnet offer and the greeting
  close(master);
  EXPECT_EQ(door.Wait(), 1);
}

TEST(StandardIoLinkTest, SocketOnStandardIoLikeAnInetdLauncher) {
  SocketPair pair;
  Door door(StartDoor(pair.door, pair.door, "stdio"));
  pair.CloseDoorEnd();
  EXPECT_EQ(ReadFor(pair.peer, 29), "READY /nonexistent unmarked\r\n");
  WriteAll(pair.peer, std::string("\xff\x00x", 3));
  EXPECT_EQ(ReadFor(pair.peer, 3), std::string("\xff\x00x", 3));
  pair.ClosePeer();
  EXPECT_EQ(door.Wait(), 1);
}

TEST(StandardIoLinkTest, ReaderOfStandardOutputGoneIsCarrierLossNotSigpipe) {
  int to_door[2];
  int from_door[2];
  ASSERT_EQ(pipe(to_door), 0);
  ASSERT_EQ(pipe(from_door), 0);
  Door door(StartDoor(to_door[0], from_door[1], "stdio"));
  close(to_door[0]);
  close(from_door[1]);
  EXPECT_EQ(ReadFor(from_door[0], 29), "READY /nonexistent unmarked\r\n");
  WriteAll(to_door[1], "hi");
  EXPECT_EQ(ReadFor(from_door[0], 2), "hi");
  close(from_door[0]);
  WriteAll(to_door[1], "more");  // the echo of it finds no reader
  EXPECT_EQ(door.Wait(), 1);
  close(to_door[1]);
}

TEST(DeviceLinkTest, TtyByItsPathCarriesBytesRawAndSetsTheSpeed) {
  int master = -1;
  int slave = -1;
  char name[128] = {};
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  {
    ScopedEnvironment environment("FOSSIL_COM2", name);
    EnvironmentDriver driver;
    driver.Call(kSetBaudRate, 0x03, 1);  // 19200, 8 data bits, no parity, 1 stop bit
    termios mode{};
    tcgetattr(slave, &mode);
    EXPECT_EQ(cfgetospeed(&mode), B19200);
    EXPECT_EQ(mode.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));

    ASSERT_EQ(driver.Call(kInitialize, 0, 1), kSignature);
    tcgetattr(slave, &mode);
    EXPECT_EQ(cfgetospeed(&mode), B19200);
    EXPECT_FALSE(mode.c_lflag & (ICANON | ECHO | ISIG));

    EXPECT_TRUE(driver.Call(kStatus, 0, 1) & kStatusCarrier);  // a pty has no DCD line
    for (const char c : std::string("\r\n\x03\xff")) driver.Call(kTransmit, static_cast<std::uint8_t>(c), 1);
    driver.FlushTransmit();
    EXPECT_EQ(ReadFor(master, 4), "\r\n\x03\xff");
    WriteAll(master, "\r\x03");
    StatusUntil(driver, 1, kStatusDataReady, true);
    EXPECT_EQ(driver.Call(kReceive, 0, 1), '\r');
    EXPECT_EQ(driver.Call(kReceive, 0, 1), 3);

    close(master);
    EXPECT_FALSE(StatusUntil(driver, 1, kStatusCarrier, false) & kStatusCarrier);
  }
  close(slave);
}

}  // namespace
}  // namespace fossil
