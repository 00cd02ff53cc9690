// The driver over real sockets: what the caller's side sees byte for byte.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

#include "event_loop.h"
#include "environment_driver.h"
#include "console_testing.h"
#include "link_fixture.h"

namespace fossil {
namespace {

using namespace std::string_literals;
using testing::AllByteValues;
using testing::ReadFor;
using testing::ReadUntilQuiet;
using testing::ScopedEnvironment;
using testing::SocketPair;
using testing::StatusUntil;
using testing::TcpListener;
using testing::WriteAll;

constexpr std::int16_t kPort = 0;  // COM1
const std::string kTelnetOffer = "\xff\xfb\x01\xff\xfb\x03\xff\xfb\x00\xff\xfd\x00"s;

void Send(Driver& driver, const std::string& bytes) {
  for (const char c : bytes) driver.Call(kTransmit, static_cast<std::uint8_t>(c), kPort);
}

std::string Receive(Driver& driver, std::size_t count) {
  std::string bytes;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint16_t ax = driver.Call(kReceive, 0, kPort);
    EXPECT_EQ(ax >> 8, 0) << "byte " << i;
    bytes.push_back(static_cast<char>(ax & 0xFF));
  }
  return bytes;
}

// Everything the driver has received, once the caller's bytes are in.
std::string ReceiveWaiting(Driver& driver) {
  std::string bytes;
  while (true) {
    const std::uint16_t status = StatusUntil(driver, kPort, kStatusDataReady, true, 50);
    if (!(status & kStatusDataReady)) return bytes;
    bytes += Receive(driver, 1);
  }
}

// A connection the driver reaches through one of the settings, with the
// caller's end in `peer`.
struct Connection {
  std::string name;
  std::unique_ptr<SocketPair> pair;
  std::unique_ptr<TcpListener> listener;
  int accepted = -1;
  int peer = -1;
  std::string setting;

  ~Connection() {
    if (accepted >= 0) close(accepted);
    if (listener && peer >= 0) close(peer);
  }
  void ClosePeer() {
    if (pair) {
      pair->ClosePeer();
    } else if (peer >= 0) {
      close(peer);
    }
    peer = -1;
  }
};

enum class Kind { kUnixSocketPair, kTcpDescriptor, kTcpConnect };

// Builds the connection; for tcp: the driver connects on its first call, so
// `Accept` must follow that call.
std::unique_ptr<Connection> MakeConnection(Kind kind, const std::string& options) {
  auto connection = std::make_unique<Connection>();
  switch (kind) {
    case Kind::kUnixSocketPair:
      connection->name = "socketpair";
      connection->pair = std::make_unique<SocketPair>();
      connection->peer = connection->pair->peer;
      connection->setting = "fd:" + std::to_string(connection->pair->door) + options;
      break;
    case Kind::kTcpDescriptor: {
      connection->name = "accepted TCP socket";
      connection->listener = std::make_unique<TcpListener>();
      connection->peer = testing::ConnectLoopback(connection->listener->port);
      connection->accepted = connection->listener->Accept();
      connection->setting = "fd:" + std::to_string(connection->accepted) + options;
      break;
    }
    case Kind::kTcpConnect:
      connection->name = "tcp: to a listening BBS";
      connection->listener = std::make_unique<TcpListener>();
      connection->setting = "tcp:127.0.0.1:" + std::to_string(connection->listener->port) + options;
      break;
  }
  return connection;
}

std::uint16_t Initialize(EnvironmentDriver& driver, Connection& connection) {
  const std::uint16_t ax = driver.Call(kInitialize, 0, kPort);
  if (connection.peer < 0) connection.peer = connection.listener->Accept();
  return ax;
}

class EveryConnectionTest : public ::testing::TestWithParam<Kind> {};

TEST_P(EveryConnectionTest, RawLinkIsEightBitCleanBothWays) {
  auto connection = MakeConnection(GetParam(), "");
  ScopedEnvironment environment("FOSSIL_COM1", connection->setting);
  EnvironmentDriver driver;
  ASSERT_EQ(Initialize(driver, *connection), kSignature);
  ASSERT_GE(connection->peer, 0);

  const std::string all = AllByteValues();
  Send(driver, all + all);
  driver.FlushTransmit();
  EXPECT_EQ(ReadFor(connection->peer, 512), all + all);

  WriteAll(connection->peer, all + "\r\n\r"s + "\0"s);
  EXPECT_EQ(ReceiveWaiting(driver), all + "\r\n\r"s + "\0"s);

  const std::uint16_t status = driver.Call(kStatus, 0, kPort);
  EXPECT_TRUE(status & kStatusCarrier);
  EXPECT_FALSE(status & kStatusDataReady);
}

TEST_P(EveryConnectionTest, CarrierDropsWhenTheCallerHangsUp) {
  auto connection = MakeConnection(GetParam(), ",telnet");
  ScopedEnvironment environment("FOSSIL_COM1", connection->setting);
  EnvironmentDriver driver;
  ASSERT_EQ(Initialize(driver, *connection), kSignature);
  EXPECT_TRUE(driver.Call(kStatus, 0, kPort) & kStatusCarrier);

  connection->ClosePeer();
  EXPECT_FALSE(StatusUntil(driver, kPort, kStatusCarrier, false) & kStatusCarrier);
  // 02h must not wait for a byte that cannot come.
  EXPECT_EQ(driver.Call(kReceive, 0, kPort) & 0x8000, 0x8000);
}

TEST_P(EveryConnectionTest, WritingToAHungUpCallerEndsTheCarrierNotTheDoor) {
  struct sigaction previous {};
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigaction(SIGPIPE, &default_action, &previous);  // a SIGPIPE would end this test binary

  auto connection = MakeConnection(GetParam(), "");
  ScopedEnvironment environment("FOSSIL_COM1", connection->setting);
  EnvironmentDriver driver;
  ASSERT_EQ(Initialize(driver, *connection), kSignature);
  connection->ClosePeer();
  for (int round = 0; round < 64 && (driver.Call(kStatus, 0, kPort) & kStatusCarrier); ++round) {
    Send(driver, std::string(4096, 'x'));
    driver.FlushTransmit();
  }
  EXPECT_FALSE(driver.Call(kStatus, 0, kPort) & kStatusCarrier);
  sigaction(SIGPIPE, &previous, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Connections, EveryConnectionTest,
                         ::testing::Values(Kind::kUnixSocketPair, Kind::kTcpDescriptor, Kind::kTcpConnect),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                           return std::string(info.param == Kind::kUnixSocketPair  ? "UnixSocketPair"
                                              : info.param == Kind::kTcpDescriptor ? "TcpDescriptor"
                                                                                   : "TcpConnect");
                         });

TEST(TelnetLinkTest, OffersOptionsAndDoublesIacOnOutput) {
  SocketPair pair;
  ScopedEnvironment environment("FOSSIL_COM1", "fd:" + std::to_string(pair.door) + ",telnet");
  EnvironmentDriver driver;
  ASSERT_EQ(driver.Call(kInitialize, 0, kPort), kSignature);
  EXPECT_EQ(ReadFor(pair.peer, kTelnetOffer.size()), kTelnetOffer);
  // A second 04h does not offer again.
  ASSERT_EQ(driver.Call(kInitialize, 0, kPort), kSignature);

  Send(driver, "a\xff" "b\xff\xff\r\n"s);
  driver.FlushTransmit();
  EXPECT_EQ(ReadUntilQuiet(pair.peer), "a\xff\xff" "b\xff\xff\xff\xff\r\n"s);
}

TEST(TelnetLinkTest, StripsProtocolFromInputAcrossReads) {
  SocketPair pair;
  ScopedEnvironment environment("FOSSIL_COM1", "fd:" + std::to_string(pair.door) + ",telnet");
  EnvironmentDriver driver;
  ASSERT_EQ(driver.Call(kInitialize, 0, kPort), kSignature);
  ReadFor(pair.peer, kTelnetOffer.size());

  // Each piece arrives in its own read: the driver has taken the one before
  // (it shows data ready) when the next is written.
  const std::string pieces[] = {
      "A\xff",                          // IAC at the end of a read...
      "\xff" "B\r",                     // ...doubled 0xFF, CR at the end of a read...
      "\nC\xff\xfa\x1f\x00"s,            // ...CR LF; a subnegotiation begins
      "\x50\x00\x19\xff\xf0" "D\r"s,    // and ends; CR...
      "\0E\xff\xf1" "F\xff"s,           // ...NUL; NOP; an IAC...
      "\xfd\x01G\r\r\n",                // ...DO ECHO; CR CR LF
  };
  std::string received;
  for (const std::string& piece : pieces) {
    WriteAll(pair.peer, piece);
    received += ReceiveWaiting(driver);
  }
  EXPECT_EQ(received, "A\xff" "B\rCD\rEFG\r\r"s);
}

TEST(TelnetLinkTest, RefusesOptionsItDoesNotSpeak) {
  SocketPair pair;
  ScopedEnvironment environment("FOSSIL_COM1", "fd:" + std::to_string(pair.door) + ",telnet");
  EnvironmentDriver driver;
  ASSERT_EQ(driver.Call(kInitialize, 0, kPort), kSignature);
  ReadFor(pair.peer, kTelnetOffer.size());

  // The client agrees to our offer, then asks for window size and terminal type.
  WriteAll(pair.peer, "\xff\xfd\x01\xff\xfd\x03\xff\xfd\x00\xff\xfb\x00\xff\xfd\x1f\xff\xfb\x18"s);
  StatusUntil(driver, kPort, kStatusDataReady, true, 50);
  EXPECT_EQ(ReadUntilQuiet(pair.peer), "\xff\xfc\x1f\xff\xfe\x18"s);
}

// A caller who asks and asks but reads none of the answers: the driver stops
// reading them once its refusals back up, so the caller's writes stall, and
// once the caller reads, every request is answered and the data behind the
// requests arrives.
TEST(TelnetLinkTest, ACallerWhoDoesNotReadTheRepliesIsHeldBackAndLosesNothing) {
  SocketPair pair;
  ScopedEnvironment environment("FOSSIL_COM1", "fd:" + std::to_string(pair.door) + ",telnet");
  EnvironmentDriver driver;
  ASSERT_EQ(driver.Call(kInitialize, 0, kPort), kSignature);
  ReadFor(pair.peer, kTelnetOffer.size());
  fcntl(pair.peer, F_SETFL, fcntl(pair.peer, F_GETFL) | O_NONBLOCK);

  std::string requests;
  for (int i = 0; i < 1000; ++i) requests += "\xff\xfd\x1f\xff\xfb\x18"s;  // DO NAWS, WILL TERMINAL-TYPE
  constexpr std::size_t kMostWritten = 16 << 20;  // far more than the buffers of a socket pair
  std::size_t written = 0;
  int stalls = 0;  // writes in a row that found no room, with the driver reading in between
  while (stalls < 5 && written < kMostWritten) {
    const ssize_t count = write(pair.peer, requests.data() + written % requests.size(),
                                requests.size() - written % requests.size());
    if (count > 0) {
      written += static_cast<std::size_t>(count);
      stalls = 0;
    } else {
      ++stalls;
      StatusUntil(driver, kPort, kStatusDataReady, true, 20);
    }
  }
  ASSERT_LT(written, kMostWritten) << "the driver kept reading a caller who reads nothing";
  // Whole requests, then a key.
  const std::size_t rest = (6 - written % 6) % 6;
  const std::string tail = requests.substr(written % requests.size(), rest) + "k";
  std::size_t replies = 0;  // bytes of refusals read
  std::string read_back;
  std::size_t tail_written = 0;
  const std::string refusals = "\xff\xfc\x1f\xff\xfe\x18"s;
  std::string received;
  for (int turn = 0; turn < 2000 && (received.empty() || replies < written + rest); ++turn) {
    if (tail_written < tail.size()) {
      const ssize_t count = write(pair.peer, tail.data() + tail_written, tail.size() - tail_written);
      if (count > 0) tail_written += static_cast<std::size_t>(count);
    }
    char chunk[65536];
    const ssize_t got = read(pair.peer, chunk, sizeof chunk);
    if (got > 0) {
      for (ssize_t i = 0; i < got; ++i, ++replies) {
        ASSERT_EQ(chunk[i], refusals[replies % refusals.size()]) << "reply byte " << replies;
      }
    }
    if (StatusUntil(driver, kPort, kStatusDataReady, true, 1) & kStatusDataReady) received += Receive(driver, 1);
  }
  std::printf("%zu bytes of requests before the driver stopped reading\n", written);
  EXPECT_EQ(replies, written + rest) << "each request answered once";
  EXPECT_EQ(received, "k");
}

// What the caller gets for `door_bytes` on a socketpair named by fd:<N>, or
// with `link` "1" or "2" by a DOOR32.SYS of that comm type, with `options`.
std::string SentThrough(const std::string& link, const std::string& options, const std::string& door_bytes) {
  SocketPair pair;
  std::string setting = "fd:" + std::to_string(pair.door);
  char drop_file[] = "/tmp/fossil-home-XXXXXX";
  if (link != "fd") {
    const int file = mkstemp(drop_file);
    WriteAll(file, link + "\r\n" + std::to_string(pair.door) + "\r\n");
    close(file);
    setting = "door32:"s + drop_file;
  }
  std::string sent;
  {
    ScopedEnvironment environment("FOSSIL_COM1", setting + options);
    EnvironmentDriver driver;
    EXPECT_EQ(driver.Call(kInitialize, 0, kPort), kSignature) << setting + options;
    Send(driver, door_bytes);
    driver.FlushTransmit();
    sent = ReadUntilQuiet(pair.peer);
  }
  if (link != "fd") unlink(drop_file);
  if (sent.starts_with(kTelnetOffer)) sent.erase(0, kTelnetOffer.size());
  return sent;
}

std::string WithHomeAfterEachClear(std::string bytes) {
  for (std::size_t at = bytes.find("\x1b[2J"); at != std::string::npos; at = bytes.find("\x1b[2J", at + 7)) {
    bytes.insert(at + 4, "\x1b[H");
  }
  return bytes;
}

TEST(HomeLinkTest, SendsEscHAfterEveryClearScreenAndChangesNothingElse) {
  const std::string clears = "\x1b[2Jx\x1b\x1b[2J\x1b[2J\x1b[2\xff" "J\x1b[12J\x1b[2K\x1b[J";
  const std::string door = AllByteValues() + clears;
  EXPECT_EQ(SentThrough("fd", ",home", door),
            AllByteValues() + "\x1b[2J\x1b[Hx\x1b\x1b[2J\x1b[H\x1b[2J\x1b[H\x1b[2\xff" "J\x1b[12J\x1b[2K\x1b[J");
  // The same door bytes with each link's own treatment, and ESC[H added.
  const struct {
    const char* link;
    const char* options;
  } cases[] = {{"fd", ""}, {"fd", ",telnet"}, {"1", ""}, {"2", ""}};
  for (const auto& c : cases) {
    const std::string plain = SentThrough(c.link, c.options, door);
    EXPECT_TRUE(plain.ends_with("J\x1b[12J\x1b[2K\x1b[J")) << c.link << c.options << ": the door's bytes did not go out";
    EXPECT_EQ(SentThrough(c.link, c.options + ",home"s, door), WithHomeAfterEachClear(plain)) << c.link << c.options;
  }
  // UTF-8 homes the cursor already; ,home adds no second ESC[H.
  EXPECT_EQ(SentThrough("fd", ",utf8,home", door), SentThrough("fd", ",utf8", door));
}

TEST(DescriptorLinkTest, CallerDescriptorIsCloseOnExecAndStaysOpen) {
  SocketPair pair;
  ASSERT_FALSE(fcntl(pair.door, F_GETFD) & FD_CLOEXEC);
  {
    ScopedEnvironment environment("FOSSIL_COM1", "fd:" + std::to_string(pair.door));
    EnvironmentDriver driver;
    ASSERT_EQ(driver.Call(kInitialize, 0, kPort), kSignature);
    EXPECT_TRUE(fcntl(pair.door, F_GETFD) & FD_CLOEXEC);
    Send(driver, "bye");
    driver.Call(kDeinitialize, 0, kPort);
  }
  // The driver is gone; the BBS's descriptor was neither closed nor shut down.
  EXPECT_EQ(ReadFor(pair.peer, 3), "bye");
  WriteAll(pair.door, "still here");
  EXPECT_EQ(ReadFor(pair.peer, 10), "still here");
  WriteAll(pair.peer, "and back");
  EXPECT_EQ(ReadFor(pair.door, 8), "and back");
}

TEST(DescriptorLinkTest, ReceiveWaitsForTheCallersByte) {
  SocketPair pair;
  ScopedEnvironment environment("FOSSIL_COM1", "fd:" + std::to_string(pair.door));
  EnvironmentDriver driver;
  ASSERT_EQ(driver.Call(kInitialize, 0, kPort), kSignature);
  Send(driver, "prompt");
  std::thread caller([&] {
    // The prompt must be out before the door waits for the answer.
    if (ReadFor(pair.peer, 6) == "prompt") WriteAll(pair.peer, "y");
  });
  EXPECT_EQ(driver.Call(kReceive, 0, kPort), 'y');
  caller.join();
}

TEST(DescriptorLinkTest, BufferedOutputLeavesWhenTheDoorWaitsOrEnds) {
  SocketPair pair;
  ScopedEnvironment environment("FOSSIL_COM1", "fd:" + std::to_string(pair.door));
  {
    EnvironmentDriver driver;
    ASSERT_EQ(driver.Call(kInitialize, 0, kPort), kSignature);

    // The door sends a prompt, then polls for a key as GetKey does.
    Send(driver, "menu");
    std::string seen;
    for (int poll = 0; poll < 100000 && seen.size() < 4; ++poll) {
      driver.Call(kStatus, 0, kPort);
      seen += ReadFor(pair.peer, 4 - seen.size(), 0);
    }
    EXPECT_EQ(seen, "menu");

    Send(driver, "deinit");
    driver.Call(kDeinitialize, 0, kPort);
    EXPECT_EQ(ReadFor(pair.peer, 6, 0), "deinit");

    Send(driver, "at exit");
  }
  EXPECT_EQ(ReadFor(pair.peer, 7, 0), "at exit");
}

TEST(DescriptorLinkTest, AMebibyteGoesOutInBlocksOfKibibytes) {
  SocketPair pair;
  ScopedEnvironment environment("FOSSIL_COM1", "fd:" + std::to_string(pair.door));
  EnvironmentDriver driver;
  ASSERT_EQ(driver.Call(kInitialize, 0, kPort), kSignature);

  constexpr std::size_t kSize = 1 << 20;
  std::string expected(kSize, '\0');
  for (std::size_t i = 0; i < kSize; ++i) expected[i] = static_cast<char>((i * 7) & 0xFF);
  std::string received;
  std::thread caller([&] { received = ReadFor(pair.peer, kSize, 5000); });

  ResetCounters();
  for (const char c : expected) {
    // as the paged display does: a key test, the character, a carrier test
    driver.Call(kStatus, 0, kPort);
    driver.Call(kTransmit, static_cast<std::uint8_t>(c), kPort);
    driver.Call(kStatus, 0, kPort);
  }
  driver.FlushTransmit();
  caller.join();
  EXPECT_TRUE(received == expected) << "received " << received.size() << " bytes";
  EXPECT_LE(Counters().writes, kSize / 1024);
  EXPECT_GT(Counters().writes, 0u);
}

TEST(DescriptorLinkTest, TrickledOutputIsNotHeldBackForAFullBuffer) {
  SocketPair pair;
  ScopedEnvironment environment("FOSSIL_COM1", "fd:" + std::to_string(pair.door));
  EnvironmentDriver driver;
  ASSERT_EQ(driver.Call(kInitialize, 0, kPort), kSignature);

  // A byte every half millisecond never leaves a quiet gap, and a second
  // would not fill the buffer: the age of the oldest byte must send it.
  std::string seen;
  for (int i = 0; i < 2000 && seen.empty(); ++i) {
    driver.Call(kTransmit, 'x', kPort);
    driver.Call(kStatus, 0, kPort);
    usleep(500);
    seen = ReadFor(pair.peer, 1, 0);
  }
  EXPECT_EQ(seen, "x");
}

TEST(DescriptorLinkTest, IdleStatusRequestsSleepUntilTheCallersKeyInsteadOfSpinning) {
  SocketPair pair;
  ScopedEnvironment environment("FOSSIL_COM1", "fd:" + std::to_string(pair.door));
  EnvironmentDriver driver;
  ASSERT_EQ(driver.Call(kInitialize, 0, kPort), kSignature);

  ResetCounters();
  for (int poll = 0; poll < ComPort::kIdleRequestsBeforeWaiting; ++poll) {
    ASSERT_FALSE(driver.Call(kStatus, 0, kPort) & kStatusDataReady);
  }
  EXPECT_EQ(Counters().idle_waits, 0u);

  // The next request sleeps, once, until the caller's key comes.
  std::thread caller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    WriteAll(pair.peer, "k");
  });
  const std::uint64_t sleeps_before = platform::Loop().Sleeps();
  const auto start = std::chrono::steady_clock::now();
  const std::uint16_t status = driver.Call(kStatus, 0, kPort);
  const auto slept = std::chrono::steady_clock::now() - start;
  caller.join();
  EXPECT_TRUE(status & kStatusDataReady);
  EXPECT_GE(slept, std::chrono::milliseconds(50));
  EXPECT_EQ(Counters().idle_waits, 1u);
  EXPECT_LE(platform::Loop().Sleeps() - sleeps_before, 2u) << "it woke up without a reason";
  EXPECT_EQ(driver.Call(kReceive, 0, kPort), 'k');

  // While the door sends, status requests never wait.
  ResetCounters();
  for (int i = 0; i < 1000; ++i) {
    driver.Call(kTransmit, 'x', kPort);
    driver.Call(kStatus, 0, kPort);
    driver.Call(kStatus, 0, kPort);
  }
  EXPECT_EQ(Counters().idle_waits, 0u);
}

// What a child's run asks while it waits: whether the caller is gone.
TEST(DescriptorLinkTest, TheCallersHangUpIsThePortsToTell) {
  SocketPair pair;
  ScopedEnvironment environment("FOSSIL_COM1", "fd:" + std::to_string(pair.door));
  EnvironmentDriver driver;
  ASSERT_EQ(driver.Call(kInitialize, 0, kPort), kSignature);
  EXPECT_FALSE(driver.CallerHungUp());
  WriteAll(pair.peer, "k");
  ASSERT_EQ(driver.Call(kReceive, 0, kPort), 'k');
  EXPECT_FALSE(driver.CallerHungUp());

  pair.ClosePeer();
  EXPECT_EQ(driver.Call(kReceive, 0, kPort), 0x8000) << "no byte can come any more";
  EXPECT_TRUE(driver.CallerHungUp());
  EXPECT_FALSE(driver.Call(kStatus, 0, kPort) & kStatusCarrier);
}

// The wait for the rest of a cursor key: over at once when the caller's
// bytes are already held, as soon as they arrive otherwise, and the whole
// delay when nothing comes.
TEST(DescriptorLinkTest, SleepUntilInputEndsWhenTheCallersBytesAreThere) {
  using std::chrono::milliseconds;
  using std::chrono::steady_clock;
  testing_support::StartHeadlessConsole();  // the delay shows the sysop's screen first
  SocketPair pair;
  ScopedEnvironment environment("FOSSIL_COM1", "fd:" + std::to_string(pair.door));
  EnvironmentDriver driver;
  ASSERT_EQ(driver.Call(kInitialize, 0, kPort), kSignature);
  const auto sleep_until_input = [&driver](int ms) {
    const auto start = steady_clock::now();
    driver.DelayUntilInput(ms);
    return steady_clock::now() - start;
  };

  WriteAll(pair.peer, "\x1B[B");
  EXPECT_EQ(driver.Call(kReceive, 0, kPort), 0x1B);
  EXPECT_LT(sleep_until_input(10000), milliseconds(1000));
  EXPECT_EQ(driver.Call(kReceive, 0, kPort), '[');
  EXPECT_EQ(driver.Call(kReceive, 0, kPort), 'B');

  std::thread caller([&] {
    std::this_thread::sleep_for(milliseconds(30));
    WriteAll(pair.peer, "x");
  });
  const auto slept = sleep_until_input(10000);
  caller.join();
  EXPECT_GE(slept, milliseconds(20));
  EXPECT_LT(slept, milliseconds(5000));
  EXPECT_EQ(driver.Call(kReceive, 0, kPort), 'x');

  EXPECT_GE(sleep_until_input(50), milliseconds(50));
  console::InstallBackend(nullptr);
}

TEST(EnvironmentDriverTest, UnusableSettingGivesOneLineOnStandardErrorAndNoCarrier) {
  TcpListener closed_port_finder;
  const std::string refused = "tcp:127.0.0.1:" + std::to_string(closed_port_finder.port);
  close(closed_port_finder.descriptor);
  closed_port_finder.descriptor = -1;
  int listening = socket(AF_UNIX, SOCK_STREAM, 0);
  // Drop files for door32: settings; a regular file is no connection.
  char drop_directory[] = "/tmp/fossil-door32-XXXXXX";
  ASSERT_NE(mkdtemp(drop_directory), nullptr);
  const std::string plain_file = std::string(drop_directory) + "/plain";
  const int plain = open(plain_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  auto drop_file = [&](const std::string& name, const std::string& text) {
    const std::string path = std::string(drop_directory) + "/" + name;
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    WriteAll(file, text);
    close(file);
    return "door32:" + path;
  };

  const struct {
    std::string value;
    std::string reason_part;
  } cases[] = {
      {"bogus", "unknown connection"},
      {"stdio,fast", "unknown option"},
      {"fd:987", "descriptor 987 is not open"},
      {"fd:" + std::to_string(listening), "not a connected socket"},
      {"/nonexistent/ttyS9", "cannot open: No such file or directory"},
      {"/dev/null", "not a serial device"},
      {refused, "Connection refused"},
      {"tcp:no-such-host.invalid:23", "cannot find host no-such-host.invalid"},
      {"door32:/nonexistent/DOOR32.SYS", "cannot read the drop file: No such file or directory"},
      {drop_file("empty", ""), "the drop file is empty"},
      {drop_file("truncated", "2\r\n"), "ends before the end of line 2"},
      {drop_file("local", "0\r\n0\r\n"), "comm type 0 (local)"},
      {drop_file("type5", "5\r\n7\r\n"), "comm type \"5\", not 0 (local), 1 (serial) or 2 (telnet)"},
      {drop_file("closed", "2\r\n987\r\n"), "descriptor 987 is not open"},
      {drop_file("file", "1\n" + std::to_string(plain) + "\n"), "neither a socket nor a terminal"},
      {drop_file("listening", "2\n" + std::to_string(listening) + "\n"), "not a connected socket"},
  };
  for (const auto& c : cases) {
    char name[] = "/tmp/fossil-stderr-XXXXXX";
    const int capture = mkstemp(name);
    unlink(name);
    const int saved_stderr = dup(2);
    dup2(capture, 2);
    {
      ScopedEnvironment environment("FOSSIL_COM3", c.value);
      EnvironmentDriver driver;
      EXPECT_NE(driver.Call(kInitialize, 0, 2), kSignature) << c.value;
      EXPECT_FALSE(driver.Call(kStatus, 0, 2) & kStatusCarrier) << c.value;
      driver.Call(kTransmit, 'x', 2);
      EXPECT_EQ(driver.Call(kInitialize, 0, 2), 0) << c.value;
    }
    dup2(saved_stderr, 2);
    close(saved_stderr);
    lseek(capture, 0, SEEK_SET);
    const std::string written = ReadUntilQuiet(capture, 0);
    close(capture);
    EXPECT_TRUE(written.starts_with("fossil: FOSSIL_COM3=" + c.value + ": ")) << written;
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 1) << written;
    EXPECT_NE(written.find(c.reason_part), std::string::npos) << written;
  }
  close(listening);
  close(plain);
  std::filesystem::remove_all(drop_directory);
}

TEST(EnvironmentDriverTest, TellsWhetherTheCallerIsOnStandardIo) {
  const struct {
    const char* value;  // nullptr: unset
    std::int16_t port;
    bool expected;
  } cases[] = {
      {"stdio", 1, true},
      {"stdio,telnet", 1, true},
      {"fd:0", 1, false},
      {"tcp:localhost:23", 1, false},
      {"stdio,bogus", 1, false},
      {nullptr, 1, false},
      {"stdio", -1, false},  // local mode
  };
  for (const auto& c : cases) {
    if (c.value) {
      setenv("FOSSIL_COM2", c.value, 1);
    } else {
      unsetenv("FOSSIL_COM2");
    }
    EnvironmentDriver driver;  // reads the setting afresh
    EXPECT_EQ(driver.FactsFor(c.port).CallerOnStandardIo(), c.expected)
        << (c.value ? c.value : "unset") << " port " << c.port;
  }
  unsetenv("FOSSIL_COM2");
}

}  // namespace
}  // namespace fossil
