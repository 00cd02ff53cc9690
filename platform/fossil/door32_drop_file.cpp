#include "door32_drop_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cctype>
#include <cstring>

namespace fossil {

namespace {

// A drop file is a few hundred bytes.
constexpr std::size_t kMostRead = 64 * 1024;

ParsedDoor32 Refuse(std::string reason) { return {std::nullopt, {}, std::move(reason)}; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A line's text for a message: short, and without bytes that would break
// the message's line.
std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text.substr(0, 20)) quoted += (c >= 0x20 && c < 0x7F) ? c : '?';
  return quoted + (text.size() > 20 ? "...\"" : "\"");
}

std::optional<int> WholeNumber(std::string_view text) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

// Takes the next line (without its LF or CR LF) off `text`; none when the
// text ends before a line end.
std::optional<std::string_view> NextLine(std::string_view& text) {
  const auto newline = text.find('\n');
  if (newline == std::string_view::npos) return std::nullopt;
  std::string_view line = text.substr(0, newline);
  text.remove_prefix(newline + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// The same path with its last component in the other letter case: a DOS BBS
// writes DOOR32.SYS, Linux ones often door32.sys.
std::string OtherLetterCase(const std::string& path) {
  const std::size_t name = path.rfind('/') + 1;  // 0 without a slash
  std::string other = path;
  const bool upper = std::none_of(path.begin() + static_cast<std::ptrdiff_t>(name), path.end(),
                                  [](unsigned char c) { return std::islower(c); });
  for (std::size_t i = name; i < other.size(); ++i) {
    const auto c = static_cast<unsigned char>(other[i]);
    other[i] = static_cast<char>(upper ? std::tolower(c) : std::toupper(c));
  }
  return other;
}

int OpenDropFile(const std::string& path) {
  // Non-blocking, so that a FIFO in its place cannot hang the door.
  constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  const int file = open(path.c_str(), kFlags);
  if (file >= 0 || errno != ENOENT) return file;
  const std::string other = OtherLetterCase(path);
  if (other == path) return file;
  const int other_file = open(other.c_str(), kFlags);
  if (other_file < 0) errno = ENOENT;  // the name the sysop gave is the one to report
  return other_file;
}

bool ReadWhole(const std::string& path, std::string& text, std::string& error) {
  const int file = OpenDropFile(path);
  if (file < 0) {
    error = "cannot read the drop file: " + std::string(std::strerror(errno));
    return false;
  }
  struct stat info {};
  if (fstat(file, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(file);
    error = "the drop file is not a regular file";
    return false;
  }
  text.resize(kMostRead);
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t count = read(file, text.data() + got, text.size() - got);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      error = "cannot read the drop file: " + std::string(std::strerror(errno));
      close(file);
      return false;
    }
    if (count == 0) break;
    got += static_cast<std::size_t>(count);
  }
  close(file);
  text.resize(got);
  return true;
}

// Lines 3 to 11, as far as the text goes; a line that makes no sense is
// left unknown, as the door needs none of them.
Door32Session SessionLines(std::string_view text) {
  Door32Session session;
  for (int number = 3; number <= 11; ++number) {
    std::optional<std::string_view> line = NextLine(text);
    if (!line && !text.empty()) {  // the last line without its line end
      line = text;
      text = {};
    }
    if (!line) break;
    const std::string_view value = Trimmed(*line);
    switch (number) {
      case 7: session.user_handle = std::string(value); break;
      case 9: session.minutes_left = WholeNumber(value); break;
      case 10: session.emulation = WholeNumber(value); break;
      case 11: session.node = WholeNumber(value); break;
      default: break;
    }
  }
  return session;
}

}  // namespace

ParsedDoor32 ParseDoor32(std::string_view text) {
  if (text.empty()) return Refuse("the drop file is empty");
  const auto type_line = NextLine(text);
  if (!type_line) return Refuse("the drop file ends in line 1, the comm type (lines end in CR LF or LF)");
  const auto type = WholeNumber(Trimmed(*type_line));
  if (!type || *type > 2) {
    return Refuse("line 1 of the drop file holds comm type " + Quoted(*type_line) +
                  ", not 0 (local), 1 (serial) or 2 (telnet)");
  }
  const auto handle_line = NextLine(text);
  if (!handle_line) {
    return Refuse("the drop file ends before the end of line 2, the handle of the connection (lines end in CR LF or LF)");
  }
  const auto handle = WholeNumber(Trimmed(*handle_line));
  if (!handle) return Refuse("line 2 of the drop file holds handle " + Quoted(*handle_line) + ", not a descriptor number");
  return {Door32Connection{static_cast<Door32CommType>(*type), *handle}, SessionLines(text), {}};
}

ResolvedDoor32 ResolveDoor32(const PortConfig& door32, std::string& error) {
  std::string text;
  if (!ReadWhole(door32.drop_file, text, error)) return {};
  const ParsedDoor32 parsed = ParseDoor32(text);
  if (!parsed.connection) {
    error = parsed.error;
    return {};
  }
  if (parsed.connection->type == Door32CommType::kLocal) {
    error = "the drop file says comm type 0 (local): the caller is at this machine, there is no connection to use";
    return {std::nullopt, parsed.session};
  }
  PortConfig named = door32;
  named.kind = LinkKind::kDescriptor;
  named.descriptor = parsed.connection->handle;
  named.drop_file.clear();
  named.telnet_negotiated = named.telnet;
  return {named, parsed.session};
}

}  // namespace fossil
