// The keys that take applyform from its start through one form to the end.
#pragma once

#include <string>
#include <vector>

#include "form_engine.h"

namespace applyform_testing {

// The menu keys after the title's key: Enter on the position's entry.
inline std::string MenuKeysFor(Position position) {
  switch (position) {
    case Position::kModdingPosition: return "\r";
    case Position::kArtist: return "M\r";
    case Position::kCoder: return "MM\r";
    case Position::kDistroSite: return "MMM\r";
    case Position::kNone: break;
  }
  return "";
}

inline std::string LinesOf(const std::vector<std::string>& lines) {
  std::string keys;
  for (const std::string& line : lines) keys += line + "\r";
  return keys;
}

// Title key, menu, the answers, the statement lines and the end screen's key.
inline std::string WholeRunKeys(Position position, const std::vector<std::string>& answers,
                                const std::vector<std::string>& statement) {
  return std::string("x").append(MenuKeysFor(position)) + LinesOf(answers) + LinesOf(statement) + "e";
}

inline std::vector<std::string> Numbered(const std::string& prefix, int count) {
  std::vector<std::string> lines;
  for (int i = 1; i <= count; ++i) lines.push_back(prefix + (i < 10 ? "0" : "") + std::to_string(i));
  return lines;
}

inline std::string CrLfLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace applyform_testing
