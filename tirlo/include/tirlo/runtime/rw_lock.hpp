// An asynchronous reader-writer lock around a value.
//
// Any number of readers or one writer hold the lock at a time. Waiters are
// served in arrival order, so a queued writer keeps later readers out and
// cannot starve. Built on `Semaphore`: a reader takes one permit, a writer all.
#pragma once

#include "tirlo/runtime/semaphore.hpp"

#include <asio/awaitable.hpp>

#include <optional>
#include <utility>

namespace tirlo::runtime {

template <class T> class RwLock {
    static constexpr std::size_t MAX_READERS = std::size_t{1} << 30;

public:
    class ReadGuard {
    public:
        const T& operator*() const { return *m_value; }
        const T* operator->() const { return m_value; }

    private:
        friend class RwLock;
        ReadGuard(Semaphore::Permit permit, const T* value) : m_permit(std::move(permit)), m_value(value) {}
        Semaphore::Permit m_permit;
        const T* m_value;
    };

    class WriteGuard {
    public:
        T& operator*() const { return *m_value; }
        T* operator->() const { return m_value; }

    private:
        friend class RwLock;
        WriteGuard(Semaphore::Permit permit, T* value) : m_permit(std::move(permit)), m_value(value) {}
        Semaphore::Permit m_permit;
        T* m_value;
    };

    template <class... Args> explicit RwLock(Args&&... args) : m_value(std::forward<Args>(args)...) {}

    // Shared access; waits behind writers that arrived earlier.
    asio::awaitable<ReadGuard> read() {
        auto permit = co_await m_semaphore.acquire(1);
        co_return ReadGuard(std::move(*permit), &m_value);
    }

    // Exclusive access; waits until every earlier holder has left.
    asio::awaitable<WriteGuard> write() {
        auto permit = co_await m_semaphore.acquire(MAX_READERS);
        co_return WriteGuard(std::move(*permit), &m_value);
    }

    std::optional<ReadGuard> try_read() {
        if (auto permit = m_semaphore.try_acquire(1)) return ReadGuard(std::move(*permit), &m_value);
        return std::nullopt;
    }

    std::optional<WriteGuard> try_write() {
        if (auto permit = m_semaphore.try_acquire(MAX_READERS)) return WriteGuard(std::move(*permit), &m_value);
        return std::nullopt;
    }

private:
    Semaphore m_semaphore{MAX_READERS};
    T m_value;
};

} // namespace tirlo::runtime
