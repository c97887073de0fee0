// Waiting for a state that another party brings about (a child process
// reaped, a forward listening, a job run): the condition is checked until it
// holds or a bound passes. The bound only ends the wait for a state that
// never comes; it is sized for a two-processor machine that is busy with
// other work, under the sanitizers, so no test that passes depends on it.
#pragma once

#include <chrono>
#include <thread>

namespace zc_test {

// How long a test waits for a state before it calls it missing.
inline constexpr std::chrono::seconds STATE_BOUND{60};

// How long a check waits before it looks again.
inline constexpr std::chrono::milliseconds STATE_POLL{10};

// Whether `condition` held within `bound`: true at the first check that
// finds it, false once the bound passed without one. It is checked once more
// after the bound, so a state that came during the last pause still counts.
template <class Condition>
bool eventually(Condition condition, std::chrono::steady_clock::duration bound = STATE_BOUND) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= until) return condition();
        std::this_thread::sleep_for(STATE_POLL);
    }
    return true;
}

} // namespace zc_test
