// The agent's query: gate, held session, read-only transaction, time limit
// with a server-side stop, capped and cut result, history row.
#include "mcp/agent_query.hpp"

#include "db/connection/broker.hpp"
#include "db/connection/held_connection.hpp"
#include "db/connection/read_only_frame.hpp"
#include "mcp/agent_sql_gate.hpp"
#include "mcp/mcp_settings.hpp"
#include "mcp/shared_connections.hpp"
#include "sql/script/redact.hpp"
#include "support/co_try.hpp"
#include "support/unicode_text.hpp"

#include <tirlo/runtime/race.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <limits>

namespace zeradeza_client::mcp {

namespace {

using Clock = std::chrono::steady_clock;

// The least time the closing ROLLBACK gets, however little of the
// statement's time is left.
constexpr auto LEAST_ROLLBACK_TIME = std::chrono::seconds(2);

// Drops the fraction, so 1,999 microseconds give 1. A negative span becomes 0, since the cast to
// unsigned would wrap it to a huge number.
std::uint64_t whole_milliseconds(Clock::duration elapsed) {
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    return millis < 0 ? 0 : static_cast<std::uint64_t>(millis);
}

// Holds a count to the largest signed 64-bit value, for the history row's counts in
// record_agent_history; a plain cast of anything larger would come out negative.
std::int64_t as_signed(std::uint64_t value) {
    constexpr auto most = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::int64_t>(std::min(value, most));
}

// Closes the read-only frame of a statement that finished in time. A session
// whose frame does not close in its time is thrown away, since its
// transaction may still be open; any other goes back to its pool.
asio::awaitable<void> close_session(db::HeldConnection held, db::ReadOnlyFrame frame, Clock::duration rollback_time) {
    auto leaving = frame.leave(held, rollback_time);
    if (!co_await std::move(leaving)) {
        auto discarding = db::HeldConnection::discard(std::move(held));
        co_await std::move(discarding);
        co_return;
    }
    auto releasing = db::HeldConnection::release(std::move(held));
    co_await std::move(releasing);
}

// Runs the gated statement on one held session of `conn`.
asio::awaitable<std::expected<AgentResult, std::string>> run_agent_statement(db::OpenConn conn, std::string database,
                                                                             std::string sql, std::uint32_t cap) {
    // A configured timeout of 0 counts as one second. With a limit of zero the deadline would have
    // passed before the statement began.
    const std::uint32_t limit_secs = std::max<std::uint32_t>(conn.config.statement_timeout_secs, 1);
    const auto limit = std::chrono::seconds(limit_secs);

    // From here on the session is held, and each return below must first hand it on, by release,
    // by discard or through close_session.
    ZC_CO_TRY(held, db::Broker::hold(conn));

    auto selecting = held->use_database(database);
    auto selected = co_await std::move(selecting);
    if (!selected) {
        // No transaction has been opened at this point, so the session can go back to its pool.
        // After a failed enter below it is discarded instead, because the state of its transaction
        // is not known.
        auto releasing = db::HeldConnection::release(std::move(*held));
        co_await std::move(releasing);
        co_return std::unexpected(std::move(selected.error()));
    }

    // The connection is read-only already; the frame also holds for a
    // statement that the gate misjudged.
    auto entering = db::ReadOnlyFrame::enter(*held);
    auto frame = co_await std::move(entering);
    if (!frame) {
        auto discarding = db::HeldConnection::discard(std::move(*held));
        co_await std::move(discarding);
        co_return std::unexpected(std::move(frame.error()));
    }

    // The clock starts only now, so waiting for a session, choosing the database and opening the
    // frame do not use up the statement's time.
    const auto start = Clock::now();
    const auto deadline = start + limit;
    // The same limit is set twice: as a deadline on the session, which can stop the statement from
    // within, and as the timeout around the wait, which ends it even when the session does not
    // answer.
    held->set_interrupt(nullptr, deadline);
    auto querying = held->query_cancellable(std::move(sql), cap, nullptr);
    auto bounded = tirlo::runtime::timeout(limit, std::move(querying));
    // Two layers: the outer one is empty when the timeout won, the inner one holds the rows or the
    // statement's own error. The outer must be tested before the inner is read.
    auto outcome = co_await std::move(bounded);

    // A statement that failed once its time was up was stopped for it (by
    // SQLite's progress check or the server's own limit), whichever of the
    // two waits was seen first.
    if (!outcome || (!*outcome && db::failed_at_deadline(Clock::now(), deadline))) {
        // The kill comes before the discard because it needs the session id, which has to be read
        // from `held` before `held` is moved away.
        auto killing = db::Broker::kill_running(conn, held->server_session_id());
        co_await std::move(killing);
        auto discarding = db::HeldConnection::discard(std::move(*held));
        co_await std::move(discarding);
        co_return std::unexpected(agent_time_limit_text(limit_secs));
    }

    // The statement's deadline must be off before the frame closes; otherwise it would still be
    // set during the rollback and on a session that returns to its pool.
    held->clear_interrupt();
    // With a limit of 30 s, a statement that took 10 s leaves 20 s for the rollback; one that took
    // 29.5 s leaves half a second, which is raised to 2 s.
    const auto rollback_time = std::max<Clock::duration>(limit - (Clock::now() - start), LEAST_ROLLBACK_TIME);
    auto closing = close_session(std::move(*held), std::move(*frame), rollback_time);
    co_await std::move(closing);
    // Taken after the session is closed, so the reported time includes the rollback.
    const auto elapsed_ms = whole_milliseconds(Clock::now() - start);

    // A statement that failed within its time gets here too, so its session has been through
    // close_session before the error is returned.
    if (!*outcome) co_return std::unexpected(db::run_error_text(outcome->error()));
    co_return agent_result(std::move(**outcome), cap, elapsed_ms);
}

} // namespace

// Truncation shows only when `rows` holds more than `cap` rows: with a cap of 100, 101 rows become
// 100 and set the flag, while exactly 100 leave it unset. Rows are dropped before cells are cut,
// so cells_cut speaks only for rows the agent gets.
AgentResult agent_result(model::QueryRows rows, std::uint32_t cap, std::uint64_t elapsed_ms) {
    AgentResult result;
    result.columns = std::move(rows.columns);
    result.column_types = std::move(rows.column_types);
    result.rows = std::move(rows.rows);
    result.elapsed_ms = elapsed_ms;
    if (result.rows.size() > cap) {
        result.rows.resize(cap);
        result.truncated = true;
    }
    for (auto& row : result.rows) {
        for (auto& cell : row) {
            if (!cell) continue;
            // Equal byte sizes mean the whole cell fitted. A cell of 501 scalars becomes its first
            // 500 plus the marker, so a cut cell is longer than the limit by the marker.
            const auto kept = support::first_scalars(*cell, AGENT_CELL_LIMIT);
            if (kept.size() == cell->size()) continue;
            std::string cut(kept);
            cut += CUT_MARKER;
            *cell = std::move(cut);
            result.cells_cut = true;
        }
    }
    return result;
}

// A NULL cell becomes JSON null, which keeps it apart from an empty string. row_count is the
// number of rows in this answer, not the number the statement would have given.
Json agent_result_json(const AgentResult& result) {
    Json rows = Json::array();
    for (const auto& row : result.rows) {
        Json cells = Json::array();
        for (const auto& cell : row)
            cells.push_back(cell ? Json(*cell) : Json(nullptr));
        rows.push_back(std::move(cells));
    }
    Json json = Json::object();
    // The 500 is written out here and must change together with AGENT_CELL_LIMIT, as the … must
    // with CUT_MARKER.
    if (result.cells_cut) json["cells_cut"] = "Some values were longer than 500 characters and end in …";
    json["column_types"] = result.column_types;
    json["columns"] = result.columns;
    json["elapsed_ms"] = result.elapsed_ms;
    if (result.truncated)
        json["note"] =
            fmt::format("Only the first {} rows are shown. Add a LIMIT or a WHERE, or aggregate.", result.rows.size());
    json["row_count"] = result.rows.size();
    json["rows"] = std::move(rows);
    json["truncated"] = result.truncated;
    return json;
}

// The agent can lower the cap but not raise it. With a settings cap of 1000, max_rows 50 gives 50,
// 5000 gives 1000 and 0 gives 1; -3, 2.5 or "50" are passed over and give 1000.
std::uint32_t agent_row_cap(const Json& arguments, std::uint32_t settings_cap) {
    if (!arguments.is_object()) return settings_cap;
    auto found = arguments.find("max_rows");
    if (found == arguments.end()) return settings_cap;
    std::uint64_t asked = 0;
    // A non-negative integer may be stored as signed or unsigned in the JSON value, so both forms
    // are accepted.
    if (found->is_number_unsigned()) {
        asked = found->get<std::uint64_t>();
    } else if (found->is_number_integer() && found->get<std::int64_t>() >= 0) {
        asked = static_cast<std::uint64_t>(found->get<std::int64_t>());
    } else {
        return settings_cap;
    }
    const auto low_bits = static_cast<std::uint32_t>(asked & 0xFFFF'FFFFu);
    // std::clamp needs its lower bound not to exceed the upper one, so a settings cap of 0 is
    // raised to 1 here.
    return std::clamp<std::uint32_t>(low_bits, 1, std::max<std::uint32_t>(settings_cap, 1));
}

std::string agent_time_limit_text(std::uint32_t seconds) {
    return fmt::format("Stopped after {}s. Narrow the query, or ask for less.", seconds);
}

// The strings are taken by value and live in the coroutine across its wait; `store` is a reference
// and must outlive it. A failed attempt is stored with both counts at 0.
asio::awaitable<void> record_agent_history(store::MetaStore& store, std::string connection_id, std::string database,
                                           std::string sql, sql::SessionReading reading,
                                           std::expected<AgentRun, std::string> outcome) {
    store::HistoryEntry row;
    row.connection_id = std::move(connection_id);
    row.database = std::move(database);
    row.sql = sql::script::redact_secrets(sql, reading);
    row.status = outcome ? "ok" : "error";
    row.row_count = outcome ? as_signed(outcome->row_count) : 0;
    row.elapsed_ms = outcome ? as_signed(outcome->elapsed_ms) : 0;
    // A server's error may quote the statement, secrets and all.
    if (!outcome) row.error = sql::script::redact_secrets_quoted(outcome.error(), sql, reading);
    row.source = "agent";
    // Written before the tool answers: the window reads the history through
    // a store of its own, which does not wait for this process's queue.
    auto adding = store.record_history(std::move(row), store::HistoryWrite::Written);
    // The agent's answer does not depend on the history.
    co_await std::move(adding);
}

// Failures up to the connection lookup return at once and leave no history row. After it, a
// refusal by the gate and a failed run both end up in `result`, so they are recorded and answered
// in the same way as a success.
asio::awaitable<ToolOutcome> run_query_tool(McpContext& context, Json arguments) {
    const std::string sql = string_argument(arguments, "sql").value_or("");
    if (sql.empty()) co_return tool_failure("`sql` is required.");

    auto loading = load_mcp_settings(context.store());
    auto settings = co_await std::move(loading);
    if (!settings) co_return tool_failure(std::move(settings.error()));
    const std::uint32_t cap = agent_row_cap(arguments, settings->max_rows);

    auto opening = mcp_open_shared_connection(context, mcp_connection_arg(arguments).value_or(""));
    auto conn = co_await std::move(opening);
    if (!conn) co_return tool_failure(std::move(conn.error()));
    // The id, the database and the reading are taken now because `conn` is moved into the run
    // below, while the history still needs them.
    const std::string connection_id = conn->config.id;
    const std::string database = mcp_default_database(conn->config, arguments);

    std::expected<AgentResult, std::string> result;
    const auto reading = conn->reading();
    if (auto passed = check_agent_sql(reading, sql); !passed) {
        result = std::unexpected(std::move(passed.error()));
    } else {
        auto running = run_agent_statement(std::move(*conn), database, sql, cap);
        result = co_await std::move(running);
    }

    std::expected<AgentRun, std::string> run;
    if (result) {
        run = AgentRun{result->rows.size(), result->elapsed_ms};
    } else {
        // The error is copied, not moved: the tool's answer below still needs it.
        run = std::unexpected(result.error());
    }
    auto recording = record_agent_history(context.store(), connection_id, database, sql, reading, std::move(run));
    co_await std::move(recording);

    if (!result) co_return tool_failure(std::move(result.error()));
    co_return tool_success(agent_result_json(*result));
}

} // namespace zeradeza_client::mcp
