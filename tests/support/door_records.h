// The records door tests write into their files: packs.dat entries and SAUCE.
#pragma once

#include <string>

namespace door_testing {

// One 317-byte packs.dat record: the description and the pack's path as counted strings.
inline std::string PackRecord(const std::string& description, const std::string& path) {
  std::string record(317, '\0');
  record[0] = static_cast<char>(description.size());
  record.replace(1, description.size(), description);
  record[61] = static_cast<char>(path.size());
  record.replace(62, path.size(), path);
  return record;
}

// A 128-byte SAUCE record with this title and author (at most 35 and 20
// bytes, written from the start of their fields) and no comment lines.
inline std::string Sauce(const std::string& title, const std::string& author) {
  std::string record(128, ' ');
  record.replace(0, 7, "SAUCE00");
  record.replace(7, title.size(), title);
  record.replace(42, author.size(), author);
  record[104] = 0;
  return record;
}

}  // namespace door_testing
