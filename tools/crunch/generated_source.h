// Writes crunched bytes as the C++ source of one stored screen's array.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace crunch {

std::string GeneratedSource(const std::vector<std::uint8_t>& bytes, const std::string& array_name,
                            const std::string& source_name);

}  // namespace crunch
