// The information page about the group, typed out under the banner screen.
#pragma once

#include <span>
#include <string_view>

// Expects the screen cleared, the banner on rows 1-8 and background 0. Writes
// rows 9 to 22 and leaves the cursor behind the signature, foreground 7.
void ShowInformation();

constexpr int kInformationHeaderTexts = 9;  // the rows 10 to 13, some split in two or three
constexpr int kInformationParagraphLines = 6;
constexpr int kInformationParagraphWidth = 61;
// All sixteen texts in the order written: the header texts, the six
// paragraph lines, the signature.
std::span<const std::string_view> InformationTexts();
