// The running scripts of the process by cancel token, so a cancel from the
// interface can find its script, flag it, wake it and kill its statement on
// the server. The registry's mutex is held for one insert, look-up or
// removal, never across a wait.
#pragma once

#include <tirlo/runtime/watch.hpp>

#include <tirlo/type_path.hpp>

#include <asio/awaitable.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace zeradeza_client::db {

// The server session a running script's statements run on.
struct RunningSession {
    // The open connection the held session came from.
    std::string connection_id;
    // The MySQL connection id or ClickHouse query id; 0 for none.
    std::uint64_t session_id = 0;
};

// The shared entry of one running script. A cancel and the run's end meet
// here under one lock, so a cancel either finds the session the run still
// holds or finds none because the run has already given it up; never a
// session that went back to its pool.
class RunningQuery {
public:
    // Sent once per cancel; waiters wake on every send made after they subscribed.
    tirlo::runtime::watch::Sender<bool> signal{false};
    // Set once by a cancel and never cleared; read by the runners and by the
    // SQLite progress handler.
    std::atomic<bool> cancelled{false};

    // Records the held session the script runs on. The connection is kept
    // with the id so a cancel kills only on the connection the run belongs to.
    void set_session(std::string connection_id, std::uint64_t session_id);

    // Marks the run cancelled and wakes it. The session is read in the same
    // step as the flag is set, before the signal lets the run end and give
    // the session up, so the caller always learns the statement to stop.
    // Answers that session, or none (session_id 0) when the run holds none.
    RunningSession cancel();

    // Forgets the held session as the run gives it up. True when a cancel
    // came first: that cancel may still be stopping the session's statement,
    // so the session must be discarded, never returned to its pool. A cancel
    // that comes later finds no session to stop.
    [[nodiscard]] bool forget_session();
    // Waits at most `limit` for the run to give its session up; true once it
    // has.
    asio::awaitable<bool> session_given_up(std::chrono::steady_clock::duration limit) const;

    // Completes when the signal is sent after this call (or the sender is
    // gone). The flag is not read: callers check it themselves first.
    asio::awaitable<void> wait_cancelled() const;

    // Sets what stops, on the program's side, the statement about to run
    // (one that may be abandoned midway, a read): a cancel that comes while
    // it is set calls it once, from the cancel's own thread, so the run's
    // wait ends without racing every statement against the signal. False,
    // with nothing set, when the run is cancelled already: the statement is
    // then not to be sent.
    [[nodiscard]] bool interrupt_with(std::function<void()> interrupt);
    // Clears it once the statement has ended, before its session serves
    // anything else.
    void clear_interrupt();

private:
    // Guards m_session and m_interrupt, and orders the cancel's setting of
    // `cancelled` with the run's giving up of the session and with the
    // setting and clearing of the interrupt.
    mutable std::mutex m_mutex;
    RunningSession m_session;
    std::function<void()> m_interrupt;
    // Sent once the run has given its session up.
    tirlo::runtime::watch::Sender<bool> m_given_up{false};
};

class QueryRegistry;

// One registration of a token; removing it (explicitly or by dropping it)
// removes the registry entry only while it still is this registration's own.
class QueryRegistration {
public:
    QueryRegistration(QueryRegistration&& other) noexcept;
    QueryRegistration& operator=(QueryRegistration&&) = delete;
    ~QueryRegistration();

    const std::string& token() const { return m_token; }
    const std::shared_ptr<RunningQuery>& running() const { return m_running; }

private:
    friend class QueryRegistry;
    QueryRegistration(std::string token, QueryRegistry* registry, std::shared_ptr<RunningQuery> running)
        : m_token(std::move(token)), m_registry(registry), m_running(std::move(running)) {}
    std::string m_token;
    QueryRegistry* m_registry;
    std::shared_ptr<RunningQuery> m_running;
};

class QueryRegistry {
public:
    // A fresh entry under `token`, replacing (without cancelling) an earlier one.
    QueryRegistration register_token(std::string token);
    std::shared_ptr<RunningQuery> get(const std::string& token) const;
    // Ends the registration; another registration of the same token stays.
    void remove(QueryRegistration& registration);

private:
    friend class QueryRegistration;
    void remove_entry(const std::string& token, const RunningQuery* running);
    // Guards m_entries.
    mutable std::mutex m_mutex;
    std::unordered_map<std::string, std::shared_ptr<RunningQuery>> m_entries;
};

// Without a running query the wait never completes, so the other branch of
// a race always wins.
asio::awaitable<void> cancelled(std::shared_ptr<RunningQuery> running);

} // namespace zeradeza_client::db

// The service's path in the program's module layout, which fatal container
// messages name.
template <> struct tirlo::TypePathOf<zeradeza_client::db::QueryRegistry> {
    static constexpr std::string_view value = "zeradeza_client::db::cancel::QueryRegistry";
};
