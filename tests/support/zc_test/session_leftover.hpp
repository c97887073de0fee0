// A pooled session left as a job that does not clean up would leave it: the
// tests of the paths that take such a session and must not give it on.
#pragma once

#include "db/connection/broker.hpp"
#include "db/connection/held_connection.hpp"

#include <asio/awaitable.hpp>

#include <string>
#include <vector>

namespace zc_test {

// A pool of one session: each job takes the session the job before gave
// back, or the one its pool opened in its place, so whatever a job left on
// its session the next one would find.
inline zeradeza_client::db::PoolSettings one_session_pool() {
    zeradeza_client::db::PoolSettings settings;
    settings.max_sessions = 1;
    return settings;
}

// Runs `statements` on a session of `conn` (a TEMP table, a pragma) and gives
// the session back to its pool as it is; the first failure, or empty.
inline asio::awaitable<std::string> leave_on_session(zeradeza_client::db::OpenConn conn,
                                                     std::vector<std::string> statements) {
    auto holding = zeradeza_client::db::Broker::hold(std::move(conn));
    auto held = co_await std::move(holding);
    if (!held) co_return held.error();
    for (auto& sql : statements) {
        auto running = held->execute(std::move(sql));
        auto ran = co_await std::move(running);
        if (!ran) co_return ran.error();
    }
    // Dropped, not released: the session goes back unchanged.
    co_return std::string();
}

} // namespace zc_test
