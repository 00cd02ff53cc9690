// Names built from the temporary directory, cut at 255 characters.
#pragma once

#include <string_view>

#include "counted_string.h"

// The temporary directory, '/', and the name.
String255 TempPath(std::string_view name);
// The pattern that finds every file in the temporary directory.
String255 TempSearchPattern();
