// Every door runs as the leader of a session of its own. Its children stay in
// that session even when the door puts them in process groups of their own
// (the extractor and unzip), so ending the session ends all of them.
#pragma once

#include <sys/types.h>

#include <vector>

namespace doorhost {

// The living processes of the session (zombies left out), read from /proc.
std::vector<pid_t> SessionMembers(pid_t session);

// Sends `signal` to every living process of the session; false when there
// was none left.
bool SignalSession(pid_t session, int signal);

}  // namespace doorhost
