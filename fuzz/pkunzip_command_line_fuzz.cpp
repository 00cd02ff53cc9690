// Arbitrary words on pkunzip.exe's command line, and arbitrary specs
// against arbitrary member names: parsing gives a whole command or an error,
// "*.*" never survives as a spec, a name without wildcards matches itself in
// any case, and no spec makes matching slow.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "command_line.h"
#include "spec_match.h"

namespace {

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

}  // namespace

// Input: words separated by NUL; the first byte says which words name a directory.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 4096) return 0;
  const unsigned directories = data[0];
  std::vector<std::string> words(1);
  for (std::size_t i = 1; i < size && words.size() <= 32; ++i) {
    if (data[i] == 0) {
      words.emplace_back();
    } else {
      words.back() += static_cast<char>(data[i]);
    }
  }
  const auto is_directory = [&](const std::string& word) {
    return ((directories >> (word.size() % 8)) & 1) != 0;
  };
  const pkunzip::ParseResult parsed = pkunzip::ParseCommandLine(words, is_directory);
  if (parsed.ok) {
    if (!parsed.error.empty()) std::abort();
    const pkunzip::Command& command = parsed.command;
    bool found = false;
    for (const std::string& word : words) {
      if (word.size() < 2 || word[0] != '-') {
        if (word != command.archive) std::abort();  // the first positional word
        found = true;
        break;
      }
    }
    if (!found) std::abort();
    for (const std::string& spec : command.specs) {
      if (spec == "*.*") std::abort();
    }
    for (const std::string& exclusion : command.exclusions) {
      if (exclusion == "*.*" || exclusion.empty()) std::abort();
    }
  } else if (parsed.error.empty()) {
    std::abort();
  }

  for (const std::string& spec : words) {
    for (const std::string& name : words) {
      const bool match = pkunzip::MatchesSpec(spec, name);
      if (spec.find_first_of("*?[\\") == std::string::npos && match != (Upper(spec) == Upper(name)))
        std::abort();
      if (spec == "*" && !match) std::abort();
    }
  }
  pkunzip::IsSelected(words.back(), parsed.command.specs, parsed.command.exclusions);
  return 0;
}
