// Registering, finding and removing running scripts.
#include "db/connection/query_registry.hpp"

#include <tirlo/runtime/race.hpp>

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <utility>

namespace zeradeza_client::db {

void RunningQuery::set_session(std::string connection_id, std::uint64_t session_id) {
    std::lock_guard lock(m_mutex);
    m_session = RunningSession{std::move(connection_id), session_id};
}

RunningSession RunningQuery::cancel() {
    RunningSession session;
    {
        std::lock_guard lock(m_mutex);
        cancelled.store(true);
        session = m_session;
        // Taking the callback out of m_interrupt means a second cancel finds it empty and doesn't
        // call it again. It runs while m_mutex is held, so clear_interrupt can't return in the
        // middle of it and the interrupt can't hit a later statement. The callback must not call
        // back into a method that takes this mutex, which isn't recursive.
        if (auto interrupt = std::exchange(m_interrupt, {})) interrupt();
    }
    // Sent after the lock is released, so a run woken by it can enter forget_session without
    // waiting for this call.
    signal.send(true);
    return session;
}

bool RunningQuery::interrupt_with(std::function<void()> interrupt) {
    std::lock_guard lock(m_mutex);
    // Checked under the mutex that cancel holds while setting the flag: either the cancel came
    // first and nothing is stored, or the callback is stored in time for the cancel to find it.
    if (cancelled.load()) return false;
    m_interrupt = std::move(interrupt);
    return true;
}

void RunningQuery::clear_interrupt() {
    std::lock_guard lock(m_mutex);
    m_interrupt = {};
}

bool RunningQuery::forget_session() {
    bool cancelled_first = false;
    {
        std::lock_guard lock(m_mutex);
        m_session = RunningSession{};
        cancelled_first = cancelled.load();
    }
    m_given_up.send(true);
    return cancelled_first;
}

asio::awaitable<bool> RunningQuery::session_given_up(std::chrono::steady_clock::duration limit) const {
    // Subscribing before looking at the value closes the gap between the two: a send that lands
    // after the look still completes changed().
    auto receiver = m_given_up.subscribe();
    if (receiver.borrow_and_update()) co_return true;
    auto changed = receiver.changed();
    auto waited = tirlo::runtime::timeout(limit, std::move(changed));
    auto outcome = co_await std::move(waited);
    co_return outcome.has_value();
}

asio::awaitable<void> RunningQuery::wait_cancelled() const {
    auto receiver = signal.subscribe();
    co_await receiver.changed();
}

asio::awaitable<void> cancelled(std::shared_ptr<RunningQuery> running) {
    if (running) {
        co_await running->wait_cancelled();
        co_return;
    }
    // A timer set to the clock's largest time point doesn't expire in practice, so this wait ends
    // only when the coroutine itself is cancelled or destroyed.
    asio::steady_timer never(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
    co_await never.async_wait(asio::use_awaitable);
}

QueryRegistration::QueryRegistration(QueryRegistration&& other) noexcept
    : m_token(std::move(other.m_token)), m_registry(other.m_registry), m_running(std::move(other.m_running)) {
    // Leaves the moved-from registration with nothing to remove, so its destructor doesn't end the
    // entry that now belongs to the new object.
    other.m_registry = nullptr;
}

QueryRegistration::~QueryRegistration() {
    if (m_registry != nullptr) m_registry->remove(*this);
}

QueryRegistration QueryRegistry::register_token(std::string token) {
    auto running = std::make_shared<RunningQuery>();
    // Declared outside the locked block, so if this is the last reference to the earlier run, that
    // run is destroyed after the mutex is released.
    std::shared_ptr<RunningQuery> replaced;
    {
        std::lock_guard lock(m_mutex);
        auto& slot = m_entries[token];
        replaced = std::move(slot);
        slot = running;
    }
    // The registration keeps a plain pointer to this registry and uses it in its destructor, so
    // the registry must outlive it.
    return QueryRegistration(std::move(token), this, std::move(running));
}

std::shared_ptr<RunningQuery> QueryRegistry::get(const std::string& token) const {
    std::lock_guard lock(m_mutex);
    auto found = m_entries.find(token);
    return found == m_entries.end() ? nullptr : found->second;
}

void QueryRegistry::remove(QueryRegistration& registration) {
    if (registration.m_registry == nullptr) return;
    remove_entry(registration.m_token, registration.m_running.get());
    registration.m_registry = nullptr;
}

void QueryRegistry::remove_entry(const std::string& token, const RunningQuery* running) {
    std::shared_ptr<RunningQuery> removed;
    std::lock_guard lock(m_mutex);
    auto found = m_entries.find(token);
    // A later registration of the same token owns the entry now; it stays.
    if (found == m_entries.end() || found->second.get() != running) return;
    removed = std::move(found->second);
    m_entries.erase(found);
}

} // namespace zeradeza_client::db
