// A watch channel: one sender publishes the latest value, any number of
// receivers read it and wait for the next change. Receivers see only the most
// recent value, never a backlog.
#pragma once

#include "tirlo/runtime/detail/waiter.hpp"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace tirlo::runtime::watch {

namespace detail {
template <class T> struct Shared {
    explicit Shared(T initial) : value(std::move(initial)) {}

    // Guards value, version, closed and waiters.
    std::mutex mutex;
    T value;
    std::uint64_t version = 0;
    bool closed = false;
    std::deque<runtime::detail::WaiterPtr> waiters;

    // Wakes every waiter; called with the lock held, completions run after.
    std::vector<runtime::detail::Completion> take_all() {
        std::vector<runtime::detail::Completion> out;
        for (auto& waiter : waiters)
            out.push_back(runtime::detail::take_completion(*waiter));
        waiters.clear();
        return out;
    }
};
} // namespace detail

template <class T> class Receiver {
public:
    // A copy of the current value; does not mark it seen.
    T borrow() const {
        std::lock_guard lock(m_shared->mutex);
        return m_shared->value;
    }

    // A copy of the current value, marking it seen.
    T borrow_and_update() {
        std::lock_guard lock(m_shared->mutex);
        m_seen = m_shared->version;
        return m_shared->value;
    }

    // Whether a value was sent since this receiver last marked one seen.
    bool has_changed() const {
        std::lock_guard lock(m_shared->mutex);
        return m_shared->version != m_seen;
    }

    // Waits until a value newer than the last seen one is sent and marks it
    // seen: true, or false once the sender is gone with nothing new.
    asio::awaitable<bool> changed() {
        auto shared = m_shared;
        const auto seen = m_seen;
        std::weak_ptr<detail::Shared<T>> weak = shared;
        // Named callbacks: temporaries with destructors inside a co_await
        // expression are not handled reliably by this compiler.
        auto enlist = [shared, seen](runtime::detail::WaiterPtr node) {
            std::unique_lock lock(shared->mutex);
            if (shared->version != seen || shared->closed) {
                auto outcome = shared->version != seen ? runtime::detail::WAKE_OK : runtime::detail::WAKE_CLOSED;
                auto complete = runtime::detail::take_completion(*node);
                lock.unlock();
                complete({}, outcome);
                return;
            }
            shared->waiters.push_back(std::move(node));
        };
        auto cancel = [weak](const runtime::detail::WaiterPtr& node) -> runtime::detail::Completion {
            auto shared = weak.lock();
            if (!shared) return {};
            std::lock_guard lock(shared->mutex);
            std::erase(shared->waiters, node);
            return runtime::detail::take_completion(*node);
        };
        auto operation = runtime::detail::suspend(std::move(enlist), std::move(cancel));
        co_await std::move(operation);
        std::lock_guard lock(shared->mutex);
        if (shared->version != m_seen) {
            m_seen = shared->version;
            co_return true;
        }
        co_return false;
    }

private:
    template <class U> friend class Sender;
    Receiver(std::shared_ptr<detail::Shared<T>> shared, std::uint64_t seen)
        : m_shared(std::move(shared)), m_seen(seen) {}

    std::shared_ptr<detail::Shared<T>> m_shared;
    std::uint64_t m_seen;
};

template <class T> class Sender {
public:
    explicit Sender(T initial) : m_shared(std::make_shared<detail::Shared<T>>(std::move(initial))) {}
    Sender(Sender&&) noexcept = default;
    Sender& operator=(Sender&& other) noexcept {
        close();
        m_shared = std::move(other.m_shared);
        return *this;
    }
    ~Sender() { close(); }

    // Publishes `value` and wakes every waiting receiver.
    void send(T value) {
        std::vector<runtime::detail::Completion> wake;
        {
            std::lock_guard lock(m_shared->mutex);
            m_shared->value = std::move(value);
            ++m_shared->version;
            wake = m_shared->take_all();
        }
        for (auto& complete : wake)
            complete({}, runtime::detail::WAKE_OK);
    }

    // A copy of the current value.
    T borrow() const {
        std::lock_guard lock(m_shared->mutex);
        return m_shared->value;
    }

    // A new receiver that has seen the current value.
    Receiver<T> subscribe() const {
        std::lock_guard lock(m_shared->mutex);
        return Receiver<T>(m_shared, m_shared->version);
    }

private:
    void close() {
        if (!m_shared) return;
        std::vector<runtime::detail::Completion> wake;
        {
            std::lock_guard lock(m_shared->mutex);
            m_shared->closed = true;
            wake = m_shared->take_all();
        }
        for (auto& complete : wake)
            complete({}, runtime::detail::WAKE_CLOSED);
        m_shared.reset();
    }

    std::shared_ptr<detail::Shared<T>> m_shared;
};

// A sender holding `initial` and one receiver that has seen it.
template <class T> std::pair<Sender<T>, Receiver<T>> channel(T initial) {
    Sender<T> sender(std::move(initial));
    auto receiver = sender.subscribe();
    return {std::move(sender), std::move(receiver)};
}

} // namespace tirlo::runtime::watch
