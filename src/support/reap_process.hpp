// Waiting for child processes that nobody else waits for: a started helper
// left to run on its own, or a killed ssh. Without a wait each would stay a
// zombie until the program ends.
#pragma once

#include <sys/types.h>

namespace zeradeza_client::support {

// Waits for the child `pid` on the blocking pool, so the caller never blocks
// on it; a wait interrupted by a signal is taken up again.
void reap_in_background(pid_t pid);

} // namespace zeradeza_client::support
