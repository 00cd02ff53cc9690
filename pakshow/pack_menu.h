// The door's main screen: six rows of the pack list over the backdrop, until
// the caller leaves with Esc.
#pragma once

void PackMenu();
