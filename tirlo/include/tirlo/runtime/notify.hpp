// A wake-one notifier with a single stored permit.
//
// `notify_one` wakes the longest-waiting `wait`, or, when nobody waits, stores
// one permit that the next `wait` consumes at once; further signals while a
// permit is stored add nothing. Because a signal is never lost, a consumer may
// look at shared state and then wait without missing a signal sent in between.
#pragma once

#include "tirlo/runtime/detail/waiter.hpp"

#include <asio/awaitable.hpp>

#include <deque>
#include <memory>
#include <mutex>

namespace tirlo::runtime {

class Notify {
public:
    Notify() : m_state(std::make_shared<State>()) {}
    Notify(const Notify&) = delete;
    Notify& operator=(const Notify&) = delete;

    // Wakes one waiter or stores the permit. Any thread.
    void notify_one();

    // Finishes when a signal arrives (or at once when a permit is stored).
    // Cancellation (a race or a timeout) removes the waiter; a signal that was
    // already handed to it is then lost, so put this wait first in a `race`,
    // which prefers the first operation when both are done.
    asio::awaitable<void> wait();

    // Whether a permit is stored (for tests and diagnostics).
    bool has_permit() const;

private:
    struct State {
        // Guards permit and waiters.
        mutable std::mutex mutex;
        bool permit = false;
        std::deque<detail::WaiterPtr> waiters;
    };

    // The wait's suspension, made outside the coroutine: a coroutine whose
    // frame holds closures cannot compile in a batch with other files.
    static asio::awaitable<detail::WakeResult> enlisted(std::shared_ptr<State> state);

    std::shared_ptr<State> m_state;
};

} // namespace tirlo::runtime
