// The door's backdrop, drawn under the pack menu and again after each viewed
// file.
#pragma once

constexpr const char* kBackgroundScreen = "pakshow.ans";
