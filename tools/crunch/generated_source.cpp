#include "generated_source.h"

#include <cstdio>

namespace crunch {

std::string GeneratedSource(const std::vector<std::uint8_t>& bytes, const std::string& array_name,
                            const std::string& source_name) {
  std::string out;
  out += "// Crunched from " + source_name + " by qbx_crunch (tools/crunch).\n";
  out += "// Generated: edit the .bin in an ANSI editor and build the target\n";
  out += "// regenerate-screens instead of changing these bytes.\n";
  out += "#include \"stored_screen_data.h\"\n\n";
  out += "const std::uint8_t " + array_name + "[" + std::to_string(bytes.size()) + "] = {\n";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 16 == 0) out += "   ";
    char hex[8];
    std::snprintf(hex, sizeof hex, " 0x%02X,", bytes[i]);
    out += hex;
    if (i % 16 == 15 || i + 1 == bytes.size()) out += "\n";
  }
  out += "};\n";
  return out;
}

}  // namespace crunch
