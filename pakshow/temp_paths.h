// Names built from the door's extraction directory, cut at 255 characters.
#pragma once

#include <string_view>

#include "counted_string.h"

// The door has an extraction directory to work in.
bool HaveExtractionDirectory();
// The extraction directory, '/', and the name.
String255 TempPath(std::string_view name);
// The pattern that finds every file in the extraction directory.
String255 TempSearchPattern();
