/*
 * Puts a held session into a read-only state and takes it out again, choosing the statements by
 * the engine the session belongs to. enter returns a frame that remembers the SQLite setting it
 * found, and leave builds its closing statement from that value. The same session must therefore
 * be passed to both calls.
 */
#include "db/connection/read_only_frame.hpp"

#include "support/co_try.hpp"

#include <tirlo/runtime/race.hpp>

namespace zeradeza_client::db {

namespace {

bool is_sqlite(const HeldConnection& held) {
    return std::holds_alternative<HeldConnection::Sqlite>(held.held());
}
bool is_mysql(const HeldConnection& held) {
    return std::holds_alternative<HeldConnection::MySql>(held.held());
}

// The statement that closes the frame; nothing to send on ClickHouse.
std::optional<std::string> closing_statement(const HeldConnection& held, const std::string& sqlite_query_only) {
    if (is_mysql(held)) return std::string("ROLLBACK");
    if (is_sqlite(held)) return "PRAGMA query_only = " + sqlite_query_only;
    return std::nullopt;
}

} // namespace

asio::awaitable<std::expected<ReadOnlyFrame, std::string>> ReadOnlyFrame::enter(HeldConnection& held) {
    ReadOnlyFrame frame;
    if (is_mysql(held)) {
        ZC_CO_TRY(started, held.execute("START TRANSACTION READ ONLY"));
    } else if (is_sqlite(held)) {
        auto reading = held.query_cancellable("PRAGMA query_only", 1, nullptr);
        auto before = co_await std::move(reading);
        if (!before) co_return std::unexpected(run_error_text(before.error()));
        if (!before->rows.empty() && !before->rows.front().empty() && before->rows.front().front())
            frame.m_sqlite_query_only = *before->rows.front().front() == "1" ? "1" : "0";
        ZC_CO_TRY(set, held.execute("PRAGMA query_only = 1"));
    }
    co_return frame;
}

asio::awaitable<bool> ReadOnlyFrame::leave(HeldConnection& held,
                                           std::optional<std::chrono::steady_clock::duration> bound) const {
    auto closing = closing_statement(held, m_sqlite_query_only);
    if (!closing) co_return true;
    auto running = held.execute(std::move(*closing));
    if (!bound) co_return (co_await std::move(running)).has_value();
    auto bounded = tirlo::runtime::timeout(*bound, std::move(running));
    auto closed = co_await std::move(bounded);
    // The outer result is empty when the bound ran out, the inner one when the statement itself
    // failed.
    co_return closed && closed->has_value();
}

} // namespace zeradeza_client::db
