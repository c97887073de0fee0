// An asynchronous counting semaphore with first-come, first-served waiters.
//
// `acquire(n)` waits until n permits are free and no earlier waiter is still
// queued, then hands out a `Permit` that gives them back when destroyed.
// `close` refuses every pending and later acquire, which is how a pool stops
// taking new work while the holders of permits finish.
#pragma once

#include "tirlo/runtime/detail/waiter.hpp"

#include <asio/awaitable.hpp>

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace tirlo::runtime {

class Semaphore {
    struct State;

public:
    // Holds some permits of one semaphore until destroyed or `release`d.
    class Permit {
    public:
        Permit() = default;
        Permit(Permit&& other) noexcept;
        Permit& operator=(Permit&& other) noexcept;
        Permit(const Permit&) = delete;
        Permit& operator=(const Permit&) = delete;
        ~Permit() { release(); }

        // Gives the permits back now; the permit is then empty.
        void release();
        std::size_t count() const { return m_count; }

    private:
        friend class Semaphore;
        Permit(std::shared_ptr<State> state, std::size_t count) : m_state(std::move(state)), m_count(count) {}

        std::shared_ptr<State> m_state;
        std::size_t m_count = 0;
    };

    explicit Semaphore(std::size_t permits);
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Waits for `count` permits (which must not exceed the semaphore's total);
    // nothing when the semaphore is closed, before or while waiting. A
    // cancelled acquire leaves the queue and takes nothing.
    asio::awaitable<std::optional<Permit>> acquire(std::size_t count = 1);

    // The permits at once, or nothing when they are not free, a waiter is
    // queued ahead, or the semaphore is closed.
    std::optional<Permit> try_acquire(std::size_t count = 1);

    // Refuses pending and later acquires; permits already held stay valid.
    void close();
    bool is_closed() const;
    std::size_t available() const;

private:
    struct State {
        // Guards available, closed and waiters.
        mutable std::mutex mutex;
        std::size_t available = 0;
        bool closed = false;
        std::deque<detail::WaiterPtr> waiters;
    };

    static void give_back(State& state, std::size_t count);
    // The acquire's suspension, made outside the coroutine (see
    // Notify::enlisted).
    static asio::awaitable<detail::WakeResult> enlisted(std::shared_ptr<State> state, std::size_t count);

    std::shared_ptr<State> m_state;
};

} // namespace tirlo::runtime
