/*
 * Runs one generated SELECT in a read-only frame under a time limit and returns its rows. Control
 * goes through fixed stages: check that the text is a single read, hold a session, choose the
 * database, enter the frame, query, leave the frame, give the session back. Once the hold
 * succeeds, each return first releases or discards the session.
 */
#include "tools/impact/run_count.hpp"

#include "db/connection/broker.hpp"
#include "db/connection/held_connection.hpp"
#include "db/connection/read_only_frame.hpp"
#include "sql/script/classify.hpp"
#include "sql/script/split.hpp"
#include "support/co_try.hpp"

#include <tirlo/runtime/race.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace zeradeza_client::tools::impact {

namespace {

// A count answers one row and a sample at most five.
constexpr std::uint64_t ROW_CAP = 5;

// Hands the session back, or closes it when its state is uncertain.
asio::awaitable<void> finish(db::HeldConnection held, bool clean) {
    // The interrupt carries this run's deadline, so it is cleared before the session can serve
    // anyone else.
    held.clear_interrupt();
    if (clean) {
        co_await db::HeldConnection::release(std::move(held));
    } else {
        co_await db::HeldConnection::discard(std::move(held));
    }
}

} // namespace

asio::awaitable<std::expected<model::QueryRows, db::RunError>> run_count(db::OpenConn conn, std::string database,
                                                                         std::string sql) {
    // One read however the session reads it: a literal taken from the
    // user's statement must not end elsewhere on the server.
    std::vector<std::string> statements;
    // The text must pass under each quoting the session may use; one reading that fails refuses
    // the run before a session is held.
    for (const auto& quoting : conn.reading().possible(sql)) {
        statements = sql::script::split_statements(sql, quoting);
        if (statements.size() != 1 ||
            sql::script::classify_statement(statements.front(), quoting) != sql::script::StatementKind::Read)
            co_return std::unexpected(db::run_failed(std::string(GENERATED_NOT_A_READ)));
    }

    const std::uint32_t limit_secs = std::max<std::uint32_t>(conn.config.statement_timeout_secs, 1);
    if (auto* endpoint = std::get_if<db::clickhouse::ClickHouseEndpoint>(&conn.engine)) {
        // Set before the hold below, on this coroutine's own `conn`, so the session is taken with
        // these settings in place.
        endpoint->read_only = true;
        endpoint->timeout_secs = limit_secs;
    }

    auto holding = db::Broker::hold(conn);
    auto taken = co_await std::move(holding);
    if (!taken) co_return std::unexpected(db::run_failed(std::move(taken.error())));
    db::HeldConnection held = std::move(*taken);

    auto using_database = held.use_database(std::move(database));
    auto used = co_await std::move(using_database);
    if (!used) {
        co_await finish(std::move(held), true);
        co_return std::unexpected(db::run_failed(std::move(used.error())));
    }

    auto entering = db::ReadOnlyFrame::enter(held);
    auto frame = co_await std::move(entering);
    if (!frame) {
        // Nothing of the user's ran; a half-entered frame must not reach the pool.
        co_await finish(std::move(held), false);
        co_return std::unexpected(db::run_failed(std::move(frame.error())));
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limit_secs);
    held.set_interrupt(nullptr, deadline);
    auto read = held.query_cancellable(std::move(statements.front()), ROW_CAP, nullptr);
    auto bounded = tirlo::runtime::timeout(std::chrono::seconds(limit_secs), std::move(read));
    auto outcome = co_await std::move(bounded);
    // Two clocks can end the query: the outer timeout leaves `outcome` without a value, while the
    // deadline given to the session can surface as an ordinary query error. The second test
    // reports such an error as a timeout too, instead of as the engine's failure.
    const bool timed_out =
        !outcome || (!*outcome && db::failed_at_deadline(std::chrono::steady_clock::now(), deadline));
    if (timed_out) {
        // An id of 0 names no server session, so no kill is sent. The id is read and the kill
        // awaited before `held` is moved into the discard.
        if (const std::uint64_t session = held.server_session_id(); session != 0) {
            auto killing = db::Broker::kill_running(conn, session);
            co_await std::move(killing);
        }
        co_await db::HeldConnection::discard(std::move(held));
        co_return std::unexpected(db::run_timed_out(limit_secs));
    }

    // A failed query comes this way too: the frame is left first, `clean` then decides between
    // release and discard, and the query's own result is returned either way.
    auto leaving = frame->leave(held, std::nullopt);
    const bool clean = co_await std::move(leaving);
    co_await finish(std::move(held), clean);
    co_return std::move(*outcome);
}

} // namespace zeradeza_client::tools::impact
