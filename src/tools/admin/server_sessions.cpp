/*
 * Runs statements against a live server and hands each failure back as text. Each of the
 * coroutines gets its connection from server_connection, which turns SQLite away before any SQL is
 * sent. The process list goes through the script runner and comes back as a result set, while KILL
 * and BACKUP go straight to db::Broker::execute.
 */
#include "tools/admin/server_sessions.hpp"

#include "db/sqltext/sql_quote.hpp"
#include "support/co_try.hpp"
#include "support/unicode_text.hpp"
#include "tools/query/execute_script.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

namespace zeradeza_client::tools::admin {

namespace {

using model::Engine;

std::string sqlite_refusal(std::string_view feature) {
    return fmt::format("{} needs a server connection, not a SQLite file.", feature);
}

bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

// The open connection of `id`, or the broker's text, or the refusal naming
// `feature` on SQLite.
asio::awaitable<std::expected<db::OpenConn, std::string>> server_connection(db::Broker& broker, std::string id,
                                                                            std::string_view feature) {
    auto get = broker.get(std::move(id));
    auto conn = co_await std::move(get);
    // `conn` is tested first because a failed lookup has no config to read; its error is passed on
    // by the last line.
    if (conn && conn->config.engine == Engine::Sqlite) co_return std::unexpected(sqlite_refusal(feature));
    co_return std::move(conn);
}

} // namespace

std::expected<std::int64_t, std::string> parse_session_id(std::string_view text) {
    auto invalid = [&] { return std::unexpected(fmt::format("Invalid session id: {}", text)); };
    std::string_view number = support::trim_white_space(text);
    // from_chars takes a minus sign but no plus sign, so the sign is read here.
    std::string_view digits = number;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), is_ascii_digit)) return invalid();
    // `number` cannot be empty here, as `digits` was not, so front() is allowed. "+7" becomes "7",
    // "-7" keeps its sign for from_chars, and "+-7" has already failed the digit check.
    if (number.front() == '+') number.remove_prefix(1);

    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // Only the range can fail by now: -9223372036854775808 parses, 9223372036854775808 does not.
    if (error != std::errc() || end != number.data() + number.size()) return invalid();
    return value;
}

asio::awaitable<std::expected<query::ResultSet, std::string>> process_list(db::Broker& broker, std::string id) {
    ZC_CO_TRY(conn, server_connection(broker, std::move(id), "Process list"));
    // A read, so the runner's write check lets it through; no history row.
    auto run = query::execute_script(std::move(*conn), "SHOW PROCESSLIST", std::nullopt, false, nullptr);
    auto results = co_await std::move(run);
    if (!results) co_return std::unexpected(db::run_error_text(results.error()));
    // This must come before back(), which needs at least one element.
    if (results->empty()) co_return std::unexpected(std::string("empty process list"));
    co_return std::move(results->back());
}

asio::awaitable<std::expected<void, std::string>> kill_session(db::Broker& broker, std::string id,
                                                               std::string session_id) {
    // The KILL text is built from the parsed number and not from the text received, so only digits
    // and perhaps a minus sign reach the SQL.
    const auto session = parse_session_id(session_id);
    if (!session) co_return std::unexpected(session.error());
    ZC_CO_TRY(conn, server_connection(broker, std::move(id), "Process management"));
    // KILL ends the whole session; stopping one statement is KILL QUERY.
    ZC_CO_TRY(killed, db::Broker::execute(std::move(*conn), fmt::format("KILL {}", *session)));
    // `killed` is needed only for its error; its value is not passed on.
    co_return std::expected<void, std::string>{};
}

asio::awaitable<std::expected<std::string, std::string>> backup_database(db::Broker& broker, std::string id,
                                                                         std::string path) {
    ZC_CO_TRY(conn, server_connection(broker, std::move(id), "Backup"));
    // Taken before the connection is moved into execute. The path is quoted for the SQL, but the
    // answer shows it as received.
    const db::Quoting quoting = conn->quoting();
    ZC_CO_TRY(rows, db::Broker::execute(std::move(*conn), fmt::format("BACKUP TO {}", db::sql_literal(quoting, path))));
    co_return fmt::format("Backup written to {} ({} rows)", path, *rows);
}

} // namespace zeradeza_client::tools::admin
