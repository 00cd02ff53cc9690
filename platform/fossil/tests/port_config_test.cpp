#include "port_config.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace fossil {
namespace {

PortConfig Config(LinkKind kind, bool telnet = false) {
  PortConfig config;
  config.kind = kind;
  config.telnet = telnet;
  return config;
}

TEST(PortConfigTest, AcceptsEveryKindOfConnection) {
  PortConfig fd5 = Config(LinkKind::kDescriptor, true);
  fd5.descriptor = 5;
  PortConfig fd0 = Config(LinkKind::kDescriptor);
  fd0.descriptor = 0;
  PortConfig tcp = Config(LinkKind::kTcp);
  tcp.host = "bbs.example";
  tcp.service = "2323";
  PortConfig tcp6 = Config(LinkKind::kTcp, true);
  tcp6.host = "::1";
  tcp6.service = "23";
  PortConfig serial = Config(LinkKind::kDevice);
  serial.device = "/dev/ttyUSB0";
  PortConfig serial_telnet = serial;
  serial_telnet.telnet = true;
  PortConfig fd5_utf8 = fd5;
  fd5_utf8.utf8 = true;
  PortConfig stdio_utf8 = Config(LinkKind::kStandardIo);
  stdio_utf8.utf8 = true;
  PortConfig door32 = Config(LinkKind::kDoor32);
  door32.drop_file = "/bbs/node1/DOOR32.SYS";
  PortConfig door32_utf8 = door32;
  door32_utf8.utf8 = true;
  PortConfig door32_telnet = door32;
  door32_telnet.telnet = true;
  PortConfig fd5_home = fd5;
  fd5_home.home = true;
  PortConfig stdio_utf8_home = stdio_utf8;
  stdio_utf8_home.home = true;
  PortConfig door32_home = door32;
  door32_home.home = true;

  const struct {
    const char* value;
    PortConfig expected;
  } cases[] = {
      {"stdio", Config(LinkKind::kStandardIo)},
      {"stdio,telnet", Config(LinkKind::kStandardIo, true)},
      {"fd:5,telnet", fd5},
      {"fd:0", fd0},
      {"tcp:bbs.example:2323", tcp},
      {"tcp:[::1]:23,telnet", tcp6},
      {"/dev/ttyUSB0", serial},
      {"/dev/ttyUSB0,telnet", serial_telnet},
      {"fd:5,telnet,utf8", fd5_utf8},
      {"fd:5,utf8,telnet", fd5_utf8},
      {"stdio,utf8", stdio_utf8},
      {"door32:/bbs/node1/DOOR32.SYS", door32},
      {"door32:/bbs/node1/DOOR32.SYS,utf8", door32_utf8},
      {"door32:/bbs/node1/DOOR32.SYS,telnet", door32_telnet},
      {"fd:5,telnet,home", fd5_home},
      {"fd:5,home,telnet", fd5_home},
      {"stdio,home,utf8", stdio_utf8_home},
      {"door32:/bbs/node1/DOOR32.SYS,home", door32_home},
  };
  for (const auto& c : cases) {
    const ParsedPortConfig parsed = ParsePortConfig(c.value);
    ASSERT_TRUE(parsed.config) << c.value << ": " << parsed.error;
    EXPECT_EQ(*parsed.config, c.expected) << c.value;
  }
}

TEST(PortConfigTest, RefusesMalformedValuesWithAReason) {
  const struct {
    const char* value;
    const char* reason_part;
  } cases[] = {
      {"", "empty"},
      {"fd:", "descriptor number"},
      {"fd:-1", "descriptor number"},
      {"fd:3x", "descriptor number"},
      {"tcp:host", "tcp:<host>:<port>"},
      {"tcp::23", "no host"},
      {"tcp:host:0", "1 to 65535"},
      {"tcp:host:65536", "1 to 65535"},
      {"tcp:host:telnet", "1 to 65535"},
      {"tcp:[::1:23", "IPv6"},
      {"stdio,fast", "unknown option \"fast\""},
      {"stdio,", "unknown option"},
      {"stdio,UTF8", "unknown option \"UTF8\" (the options are telnet, utf8 and home)"},
      {"stdio,Home", "unknown option \"Home\""},
      {"door32:", "path of the drop file"},
      {"ttyS0", "unknown connection"},
      {"STDIO", "unknown connection"},
  };
  for (const auto& c : cases) {
    const ParsedPortConfig parsed = ParsePortConfig(c.value);
    EXPECT_FALSE(parsed.config) << c.value;
    EXPECT_NE(parsed.error.find(c.reason_part), std::string::npos) << c.value << ": " << parsed.error;
  }
}

TEST(PortConfigTest, PortNumberNamesTheComVariableAndTheDefaultDevice) {
  EXPECT_EQ(PortVariableName(0), "FOSSIL_COM1");
  EXPECT_EQ(PortVariableName(3), "FOSSIL_COM4");

  unsetenv("FOSSIL_COM4");
  PortSetting unset = PortSettingFromEnvironment(3);
  EXPECT_EQ(unset.value, "/dev/ttyS3");
  EXPECT_EQ(unset.described, "/dev/ttyS3 (FOSSIL_COM4 unset)");

  setenv("FOSSIL_COM4", "fd:7,telnet", 1);
  PortSetting set = PortSettingFromEnvironment(3);
  EXPECT_EQ(set.value, "fd:7,telnet");
  EXPECT_EQ(set.described, "FOSSIL_COM4=fd:7,telnet");
  unsetenv("FOSSIL_COM4");
}

}  // namespace
}  // namespace fossil
