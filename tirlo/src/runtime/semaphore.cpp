// The first-come, first-served semaphore.
#include "tirlo/runtime/semaphore.hpp"

#include <algorithm>
#include <vector>

namespace tirlo::runtime {

namespace {
// Hands free permits to queued waiters in order; stops at the first that does
// not fit so that a large request is never overtaken. Lock held by the caller.
template <class State> std::vector<detail::Completion> serve_waiters(State& state) {
    // Completions are collected here and run by the callers after unlocking, because a resumed
    // waiter may lock the same mutex.
    std::vector<detail::Completion> ready;
    // With 3 available and requests for 2, 2 and 1 queued, the first is served and leaves 1; the
    // second does not fit, so the third waits behind it.
    while (!state.waiters.empty() && state.waiters.front()->amount <= state.available) {
        state.available -= state.waiters.front()->amount;
        ready.push_back(detail::take_completion(*state.waiters.front()));
        state.waiters.pop_front();
    }
    return ready;
}
} // namespace

// Zeroes the source's count, so its release gives nothing back and the permits return once.
Semaphore::Permit::Permit(Permit&& other) noexcept
    : m_state(std::move(other.m_state)), m_count(std::exchange(other.m_count, 0)) {}

Semaphore::Permit& Semaphore::Permit::operator=(Permit&& other) noexcept {
    if (this != &other) {
        // The permits held so far go back first; overwriting the count would lose them for good.
        release();
        m_state = std::move(other.m_state);
        m_count = std::exchange(other.m_count, 0);
    }
    return *this;
}

// Clears the state and the count afterwards, so a second call gives nothing back.
void Semaphore::Permit::release() {
    if (m_state && m_count > 0) give_back(*m_state, m_count);
    m_state.reset();
    m_count = 0;
}

Semaphore::Semaphore(std::size_t permits) : m_state(std::make_shared<State>()) {
    m_state->available = permits;
}

void Semaphore::give_back(State& state, std::size_t count) {
    std::vector<detail::Completion> ready;
    {
        std::lock_guard lock(state.mutex);
        state.available += count;
        // Without this step, waiters already queued would not wake when permits return.
        ready = serve_waiters(state);
    }
    for (auto& complete : ready)
        complete({}, detail::WAKE_OK);
}

// The permits are deducted before this coroutine resumes, either by the enlist step or by
// serve_waiters, so the Permit built at the end merely records them. A close before or during the
// wait yields nullopt.
asio::awaitable<std::optional<Semaphore::Permit>> Semaphore::acquire(std::size_t count) {
    auto state = m_state;
    // A named operation: see Notify::wait.
    auto operation = enlisted(state, count);
    auto outcome = co_await std::move(operation);
    if (outcome == detail::WAKE_CLOSED) co_return std::nullopt;
    co_return Permit(state, count);
}

asio::awaitable<detail::WakeResult> Semaphore::enlisted(std::shared_ptr<State> state, std::size_t count) {
    std::weak_ptr<State> weak = state;
    auto enlist = [state, count](detail::WaiterPtr node) {
        std::unique_lock lock(state->mutex);
        // Free permits do not let a newcomer past the queue: with 1 available and a waiter for 2,
        // a request for 1 queues as well.
        if (state->closed || (state->waiters.empty() && state->available >= count)) {
            auto outcome = detail::WAKE_CLOSED;
            if (!state->closed) {
                state->available -= count;
                outcome = detail::WAKE_OK;
            }
            auto complete = detail::take_completion(*node);
            lock.unlock();
            complete({}, outcome);
            return;
        }
        // serve_waiters compares this with the free permits, so it is set before the node joins
        // the queue.
        node->amount = count;
        state->waiters.push_back(std::move(node));
    };
    auto cancel = [weak](const detail::WaiterPtr& node) -> detail::Completion {
        auto state = weak.lock();
        if (!state) return {};
        std::vector<detail::Completion> ready;
        detail::Completion mine;
        {
            std::lock_guard lock(state->mutex);
            auto found = std::find(state->waiters.begin(), state->waiters.end(), node);
            // The node was already served or refused; the empty result keeps it from completing a
            // second time.
            if (found == state->waiters.end()) return {};
            state->waiters.erase(found);
            mine = detail::take_completion(*node);
            // Leaving the head of the queue may let the waiters behind it in.
            ready = serve_waiters(*state);
        }
        for (auto& complete : ready)
            complete({}, detail::WAKE_OK);
        return mine;
    };
    return detail::suspend(std::move(enlist), std::move(cancel));
}

// Does not wait, and refuses while anyone is queued even if enough permits are free, which keeps
// the first-come order.
std::optional<Semaphore::Permit> Semaphore::try_acquire(std::size_t count) {
    std::lock_guard lock(m_state->mutex);
    if (m_state->closed || !m_state->waiters.empty() || m_state->available < count) return std::nullopt;
    m_state->available -= count;
    return Permit(m_state, count);
}

// Refuses the whole queue and later requests. Permits already held stay with their owners and
// still return to the count when released.
void Semaphore::close() {
    std::vector<detail::Completion> refused;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->closed = true;
        for (auto& waiter : m_state->waiters)
            refused.push_back(detail::take_completion(*waiter));
        m_state->waiters.clear();
    }
    for (auto& complete : refused)
        complete({}, detail::WAKE_CLOSED);
}

bool Semaphore::is_closed() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->closed;
}

// A snapshot: another thread may change the count as soon as the lock is released.
std::size_t Semaphore::available() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->available;
}

} // namespace tirlo::runtime
