#include "door32_drop_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>

namespace fossil {

namespace {

// The two lines the driver needs are a few bytes; a drop file is a few hundred.
constexpr std::size_t kMostRead = 64 * 1024;

ParsedDoor32 Refuse(std::string reason) { return {std::nullopt, std::move(reason)}; }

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

bool ReadStart(const std::string& path, std::string& text, std::string& error) {
  // Non-blocking, so that a FIFO in its place cannot hang the door.
  const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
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
  return {Door32Connection{static_cast<Door32CommType>(*type), *handle}, {}};
}

std::optional<PortConfig> ResolveDoor32(const PortConfig& door32, std::string& error) {
  std::string text;
  if (!ReadStart(door32.drop_file, text, error)) return std::nullopt;
  const ParsedDoor32 parsed = ParseDoor32(text);
  if (!parsed.connection) {
    error = parsed.error;
    return std::nullopt;
  }
  if (parsed.connection->type == Door32CommType::kLocal) {
    error = "the drop file says comm type 0 (local): the caller is at this machine, there is no connection to use";
    return std::nullopt;
  }
  PortConfig named;
  named.kind = LinkKind::kDescriptor;
  named.descriptor = parsed.connection->handle;
  named.telnet = parsed.connection->type == Door32CommType::kTelnet;
  named.telnet_negotiated = named.telnet;
  named.utf8 = door32.utf8;
  return named;
}

}  // namespace fossil
