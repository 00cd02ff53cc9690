// The door's main screen: six rows of the pack list over pakshow.ans, until
// the caller leaves with Esc.
#pragma once

constexpr const char* kBackgroundScreen = "pakshow.ans";

void PackMenu();
