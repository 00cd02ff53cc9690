// The pipe-code writer: every coloured text of applyform that is not part of a
// stored screen goes through here. A bar and two characters set a colour,
// start a new line or wait a moment; everything else is written as it is.
#pragma once

#include "counted_string.h"

// Codes (letters folded to upper case): "01"-"15" foreground (clears blink),
// "20"-"27" background, "CR" new line, "D1"-"D4" waits of 50, 90, 130 and
// 170 ms. Any other pair does nothing; a bar with fewer than two characters
// behind it ends the text.
void WritePiped(String255 text);
