#include "staged_members.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace pkunzip {

std::string StagedPath(const ZipMember& member) {
  std::string name = member.name;
  if (member.made_on_dos && name.find('/') == std::string::npos) std::replace(name.begin(), name.end(), '\\', '/');
  std::string path;
  std::string part;
  std::size_t last_semicolon = std::string::npos;
  for (const char c : name) {
    if (c == '/') {
      if (!part.empty() && part != "." && part != "..") path += part + '/';
      part.clear();
      last_semicolon = std::string::npos;
      continue;
    }
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || byte == 0xFF) continue;
    if (c == ';') last_semicolon = part.size();
    part += c;
  }
  if (last_semicolon != std::string::npos &&
      std::all_of(part.begin() + static_cast<std::ptrdiff_t>(last_semicolon) + 1, part.end(),
                  [](char c) { return c >= '0' && c <= '9'; })) {
    part.resize(last_semicolon);
  }
  if (part == ".") part = "_";
  if (part == "..") part = "__";
  return path + part;
}

std::vector<StagingRun> RunsOfMembers(const std::vector<const ZipMember*>& selected, bool second_run) {
  std::unordered_map<std::string_view, std::pair<std::size_t, std::size_t>> first_and_last;
  first_and_last.reserve(selected.size());
  std::vector<StagingRun> runs(selected.size(), StagingRun::kBetween);
  for (std::size_t i = 0; i < selected.size(); ++i) {
    const auto [at, added] = first_and_last.try_emplace(selected[i]->name, i, i);
    if (!added) at->second.second = i;
  }
  for (const auto& [name, places] : first_and_last) {
    if (places.second != places.first) runs[places.second] = StagingRun::kNone;
    runs[places.first] = StagingRun::kFirst;
    if (places.second != places.first && second_run) runs[places.second] = StagingRun::kSecond;
  }
  return runs;
}

StagedMatch MatchStagedFiles(const std::vector<const ZipMember*>& selected, const std::vector<StagingRun>& runs,
                             std::vector<StagedFile>& files, bool checksummed,
                             const std::function<bool(StagedFile&)>& checksum) {
  StagedMatch match;
  match.member_of_file.assign(files.size(), -1);
  match.file_of_member.assign(selected.size(), -1);
  const auto pair = [&match](int file, int member) {
    match.member_of_file[static_cast<std::size_t>(file)] = member;
    match.file_of_member[static_cast<std::size_t>(member)] = file;
  };
  const auto takes_a_file = [&](std::size_t i) {
    return (runs[i] == StagingRun::kFirst || runs[i] == StagingRun::kSecond) && !selected[i]->symlink;
  };

  // Two names of one path: the file is the first one's, as unzip keeps it.
  std::map<std::pair<bool, std::string>, int> by_path;
  for (std::size_t i = 0; i < selected.size(); ++i) {
    if (takes_a_file(i)) by_path.try_emplace({runs[i] == StagingRun::kSecond, StagedPath(*selected[i])}, static_cast<int>(i));
  }
  for (std::size_t f = 0; f < files.size(); ++f) {
    const auto found = by_path.find({files[f].second_run, files[f].path});
    if (found != by_path.end()) pair(static_cast<int>(f), found->second);
  }

  std::vector<int> members_left;
  for (std::size_t i = 0; i < selected.size(); ++i) {
    if (takes_a_file(i) && match.file_of_member[i] < 0) members_left.push_back(static_cast<int>(i));
  }
  if (members_left.empty()) return match;
  using Contents = std::tuple<bool, std::uint64_t, std::uint32_t>;
  std::multimap<Contents, int> by_contents;
  for (std::size_t f = 0; f < files.size(); ++f) {
    if (match.member_of_file[f] >= 0 || (!checksummed && !checksum(files[f]))) continue;
    by_contents.emplace(Contents{files[f].second_run, files[f].size, files[f].crc}, static_cast<int>(f));
  }
  for (const int i : members_left) {
    const ZipMember& member = *selected[static_cast<std::size_t>(i)];
    const auto found = by_contents.find({runs[static_cast<std::size_t>(i)] == StagingRun::kSecond, member.size, member.crc});
    if (found == by_contents.end()) continue;
    pair(found->second, i);
    by_contents.erase(found);
  }
  return match;
}

}  // namespace pkunzip
