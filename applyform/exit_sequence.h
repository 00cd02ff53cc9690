// The end of every run of applyform: the credits, then exit code 0.
#pragma once

#include <span>
#include <string_view>

// The four credit texts, written from column 1 of row 1.
std::span<const std::string_view> CreditTexts();

// Fades out, writes the credits, fades in, shows the cursor and ends the program.
[[noreturn]] void RunExitSequence();
