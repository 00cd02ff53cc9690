// Member names as pkunzip.exe may show them on a terminal: a name can hold
// any byte, and an escape sequence in it (a window title, the clipboard)
// would act on the sysop's terminal.
#pragma once

#include <string>
#include <string_view>

namespace pkunzip {

// `text` with every control character written as "\xNN": C0, DEL, and C1
// both as a single byte (0x80-0x9F outside UTF-8) and as UTF-8 (U+0080 to
// U+009F, each of its two bytes). Newlines too, unless `keep_newlines`.
// Everything else, other UTF-8 and CP437 letters included, stays as it is.
std::string Printable(std::string_view text, bool keep_newlines = false);

}  // namespace pkunzip
