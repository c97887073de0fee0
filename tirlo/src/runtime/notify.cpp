// The wake-one notifier.
#include "tirlo/runtime/notify.hpp"

#include <algorithm>

namespace tirlo::runtime {

// Wakes one waiting coroutine per call, in first-come order, or stores a permit when nobody waits.
// A wait builds an operation whose enlist step either consumes that permit at once or queues a
// node, and whose cancel step takes the node out again. Completions run after the mutex is
// released, so code they resume can lock it.
void Notify::notify_one() {
    detail::Completion complete;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->waiters.empty()) {
            // A flag, not a count: three calls with nobody waiting let one later wait through at
            // once.
            m_state->permit = true;
            return;
        }
        complete = detail::take_completion(*m_state->waiters.front());
        m_state->waiters.pop_front();
    }
    complete({}, detail::WAKE_OK);
}

bool Notify::has_permit() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->permit;
}

asio::awaitable<void> Notify::wait() {
    // The operation is a named local: temporaries with destructors inside a
    // co_await expression are not handled reliably by this compiler.
    auto operation = enlisted(m_state);
    co_await std::move(operation);
}

asio::awaitable<detail::WakeResult> Notify::enlisted(std::shared_ptr<State> state) {
    std::weak_ptr<State> weak = state;
    auto enlist = [state](detail::WaiterPtr node) {
        std::unique_lock lock(state->mutex);
        if (state->permit) {
            state->permit = false;
            auto complete = detail::take_completion(*node);
            lock.unlock();
            complete({}, detail::WAKE_OK);
            return;
        }
        state->waiters.push_back(std::move(node));
    };
    auto cancel = [weak](const detail::WaiterPtr& node) -> detail::Completion {
        auto state = weak.lock();
        if (!state) return {};
        std::lock_guard lock(state->mutex);
        auto found = std::find(state->waiters.begin(), state->waiters.end(), node);
        // A node no longer queued has already had its completion taken, so the empty result keeps
        // it from completing twice.
        if (found == state->waiters.end()) return {};
        state->waiters.erase(found);
        return detail::take_completion(*node);
    };
    return detail::suspend(std::move(enlist), std::move(cancel));
}

} // namespace tirlo::runtime
