// The statement runner: the write check, the held session, the per-statement
// timeout and cancel, and the result sets.
#include "tools/query/execute_script.hpp"

#include "db/connection/broker.hpp"
#include "db/guard/write_permission.hpp"
#include "sql/script/classify.hpp"
#include "sql/script/script_reading.hpp"
#include "sql/script/split.hpp"
#include "sql/script/transaction_step.hpp"
#include "support/unicode_text.hpp"
#include "tools/query/kept_writes.hpp"
#include "tools/query/transaction_end.hpp"
#include "tools/query/transaction_watch.hpp"

#include <tirlo/runtime/race.hpp>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/this_coro.hpp>

#include <fmt/format.h>

#include <chrono>

namespace zeradeza_client::tools::query {

namespace {

using Clock = std::chrono::steady_clock;
using sql::script::StatementKind;

bool needs_write_authorization(StatementKind kind) {
    return kind == StatementKind::Write || kind == StatementKind::Ddl || kind == StatementKind::Unknown;
}

// Whether a statement may only run with the write authorization: one that
// writes by its words, or one that would let the session write again after
// the engine was told to keep it from writing (SET SESSION TRANSACTION READ
// WRITE), which a run without the authorization relies on.
bool needs_write_authorization(std::string_view statement, StatementKind kind, const sql::Quoting& quoting) {
    return needs_write_authorization(kind) || sql::script::lifts_read_only(statement, quoting);
}

bool is_fetched(StatementKind kind) {
    return kind == StatementKind::Read || kind == StatementKind::Unknown;
}

// The kinds whose result sets carry a rows-affected count.
bool reports_rows_affected(StatementKind kind) {
    return kind == StatementKind::Write || kind == StatementKind::Ddl || kind == StatementKind::Session;
}

bool is_cancelled(const std::shared_ptr<db::RunningQuery>& running) {
    return running && running->cancelled.load();
}

std::uint64_t whole_milliseconds(Clock::duration elapsed) {
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    return millis < 0 ? 0 : static_cast<std::uint64_t>(millis);
}

// Appends the result sets of one statement that started at `start`: one
// per result set of its reply, or one for its status when it returned none.
// A status after result sets (the end of a procedure call) gives its count
// to the last of them. Each result set's time runs from the end of the one
// before, so a statement's times add up to its whole.
void append_result_sets(std::vector<ResultSet>& out, const std::string& statement, StatementKind kind,
                        std::vector<db::StatementResult> replies, Clock::time_point start) {
    const std::size_t first = out.size();
    std::uint64_t counted_ms = 0;
    for (auto& reply : replies) {
        const std::uint64_t until_now = whole_milliseconds(reply.arrived - start);
        const std::uint64_t elapsed = until_now > counted_ms ? until_now - counted_ms : 0;
        counted_ms += elapsed;
        if (!reply.rows && out.size() > first) {
            ResultSet& last = out.back();
            if (last.rows_affected) *last.rows_affected += reply.affected;
            last.elapsed_ms += elapsed;
            continue;
        }
        ResultSet result;
        result.statement = statement;
        result.kind = std::string(sql::script::statement_kind_text(kind));
        result.elapsed_ms = elapsed;
        if (reply.rows) {
            result.columns = std::move(reply.rows->columns);
            result.column_types = std::move(reply.rows->column_types);
            result.rows = std::move(reply.rows->rows);
            if (result.rows.size() > MAX_ROWS) {
                result.rows.resize(MAX_ROWS);
                result.truncated = true;
            }
        }
        if (reports_rows_affected(kind)) result.rows_affected = reply.affected;
        out.push_back(std::move(result));
    }
}

// The statement bounded by the timer: nothing when the timer fired first.
asio::awaitable<std::optional<StatementOutcome>> run_bounded(std::string statement, StatementKind kind,
                                                             db::HeldConnection* held,
                                                             std::shared_ptr<db::RunningQuery> running,
                                                             std::optional<WriteAuthorization> authorization,
                                                             std::uint32_t timeout_secs) {
    auto run = run_one_statement(std::move(statement), kind, *held, std::move(running), authorization);
    if (timeout_secs == 0) {
        auto outcome = co_await std::move(run);
        co_return std::optional<StatementOutcome>(std::move(outcome));
    }
    auto bounded = tirlo::runtime::timeout(std::chrono::seconds(timeout_secs), std::move(run));
    co_return co_await std::move(bounded);
}

// Whether a run that ended so may have left a statement running on its
// session, or a result half read.
bool leaves_session_uncertain(const std::optional<db::RunError>& error) {
    if (!error) return false;
    switch (error->kind) {
    case db::RunErrorKind::Cancelled:
    case db::RunErrorKind::Timeout:
        return true;
    case db::RunErrorKind::Failed:
    case db::RunErrorKind::ProductionConfirmRequired:
        return false;
    }
    return true;
}

// Gives the session back: discarded after a cancel or a timeout, whose
// statement may still be running there, else released clean.
asio::awaitable<void> give_back_session(db::HeldConnection held, bool uncertain) {
    if (uncertain) {
        co_await db::HeldConnection::discard(std::move(held));
        co_return;
    }
    held.clear_interrupt();
    co_await db::HeldConnection::release(std::move(held));
}

// Ends the script's hold on its session. The clean-up (a reset and the
// session set-up on the MySQL protocol, a close on SQLite and after a
// cancel) runs after the script has answered, so the answer does not wait
// on it; the session reaches its pool only once it is clean (a closed one
// never does: its pool opens another), and a script that comes meanwhile
// takes another session.
asio::awaitable<void> end_session(db::HeldConnection held, const std::shared_ptr<db::RunningQuery>& running,
                                  const std::optional<db::RunError>& error) {
    // A cancel that read the session before this point may still be killing
    // on it, so the session must not reach another command; a cancel that
    // comes later finds none.
    const bool cancelled = running && running->forget_session();
    const bool uncertain = cancelled || leaves_session_uncertain(error);
    auto executor = co_await asio::this_coro::executor;
    asio::co_spawn(executor, give_back_session(std::move(held), uncertain), asio::detached);
}

// A step that failed once the run was cancelled was most likely stopped by
// the cancel's kill, whose own text (a killed connection) is not what the
// user asked for.
db::RunError failure_of(db::RunError failure, const std::shared_ptr<db::RunningQuery>& running) {
    return is_cancelled(running) ? db::run_cancelled() : std::move(failure);
}

} // namespace

std::expected<std::optional<WriteAuthorization>, db::RunError> authorize_writes(const model::ConnConfig& config,
                                                                                std::string_view script,
                                                                                const sql::SessionReading& reading,
                                                                                bool allow_writes) {
    // A piece of nothing but comments is of no known kind, yet runs as
    // nothing (see execute_script), so it writes nothing.
    auto writes = [](std::string_view statement, const sql::Quoting& quoting) {
        return !sql::script::holds_only_comments(statement, quoting) &&
               needs_write_authorization(statement, sql::script::classify_statement(statement, quoting), quoting);
    };
    const auto reach = sql::script::statements_where(script, reading, writes);
    if (reach == sql::script::Reach::None) return std::optional<WriteAuthorization>();
    auto certainty = db::WriteCertainty::Certain;
    if (reach == sql::script::Reach::Some) {
        // The readings disagree. When they still do with double quotes read
        // as strings throughout, the backslash rule is what they turn on.
        const auto as_strings = sql::script::statements_where(script, reading, writes, [](const sql::Quoting& quoting) {
            return quoting.double_quotes() == sql::DoubleQuotes::Strings;
        });
        certainty = as_strings == sql::script::Reach::Some ? db::WriteCertainty::ByBackslashes
                                                           : db::WriteCertainty::ByDoubleQuotes;
    }
    if (auto permitted = db::check_write_permission(config, allow_writes, certainty); !permitted)
        return std::unexpected(std::move(permitted.error()));
    return std::optional<WriteAuthorization>(WriteAuthorization{});
}

asio::awaitable<StatementOutcome> run_one_statement(std::string statement, StatementKind kind, db::HeldConnection& held,
                                                    std::shared_ptr<db::RunningQuery> running,
                                                    std::optional<WriteAuthorization> authorization) {
    const auto quoting = held.quoting();
    if (needs_write_authorization(statement, kind, quoting) && !authorization)
        co_return std::unexpected(db::run_failed(fmt::format("internal: '{}' ran without a write authorization",
                                                             sql::script::first_keyword(statement, quoting))));
    const bool fetched = is_fetched(kind);
    auto run = held.run(std::move(statement), MAX_ROWS, fetched ? std::move(running) : nullptr,
                        fetched ? db::ClickHouseReply::Rows : db::ClickHouseReply::Count);
    co_return co_await std::move(run);
}

namespace {

// The refusal of a script in which a block comment never closes, by any
// reading the session may give it: the comment would take every statement
// after it along, which an engine may run as nothing at all.
std::optional<db::RunError> refuse_unclosed_comment(std::string_view script, const sql::SessionReading& reading) {
    auto readings = reading.possible(script);
    // A statement that may change the session's sql_mode leaves the rest of
    // the script to be read by a mode nothing here knows.
    if (sql::script::may_change_reading(script, reading.engine())) {
        for (const auto& quoting : sql::SessionReading::unsettled(reading.engine()).possible(script))
            readings.push_back(quoting);
    }
    for (const auto& quoting : readings) {
        if (auto number = sql::script::statement_with_unclosed_comment(script, quoting))
            return db::run_failed(fmt::format(fmt::runtime(UNCLOSED_COMMENT), *number));
    }
    return std::nullopt;
}

} // namespace

asio::awaitable<std::expected<std::vector<ResultSet>, db::RunError>>
execute_script(db::OpenConn conn, std::string script, std::optional<std::string> database, bool allow_writes,
               std::shared_ptr<db::RunningQuery> running) {
    // Whether anything is left after blanks and semicolons does not depend
    // on how quotes are read.
    const auto reading = conn.reading();
    if (!sql::script::next_statement(script, 0, reading.possible().front()))
        co_return std::unexpected(db::run_failed(std::string(NOTHING_TO_RUN)));
    if (auto refused = refuse_unclosed_comment(script, reading)) co_return std::unexpected(std::move(*refused));

    auto authorization = authorize_writes(conn.config, script, reading, allow_writes);
    if (!authorization) co_return std::unexpected(std::move(authorization.error()));
    // The check reads words, and a read may write all the same (a stored
    // function, a sequence, one of SQLite's PRAGMA functions): where the
    // check guards the connection, the engine keeps such a run from writing.
    const bool kept_from_writing = !*authorization && db::engine_keeps_from_writing(conn.config, allow_writes);

    auto hold = db::Broker::hold(conn);
    auto held = co_await std::move(hold);
    if (!held) co_return std::unexpected(db::run_failed(std::move(held.error())));
    const std::uint64_t server_session = held->server_session_id();
    if (running) running->set_session(conn.config.id, server_session);

    std::string_view chosen = database ? support::trim_white_space(*database) : std::string_view();
    if (chosen.empty()) chosen = support::trim_white_space(conn.config.database);
    auto use = held->use_database(std::string(chosen));
    auto used = co_await std::move(use);
    if (used && kept_from_writing) {
        auto keep = held->keep_from_writing();
        used = co_await std::move(keep);
    }
    if (!used) {
        std::optional<db::RunError> error = failure_of(db::run_failed(std::move(used.error())), running);
        auto end = end_session(std::move(*held), running, error);
        co_await std::move(end);
        co_return std::unexpected(std::move(*error));
    }

    const std::uint32_t timeout_secs = conn.config.statement_timeout_secs;
    std::vector<ResultSet> results;
    results.reserve(sql::script::split_statements(script, held->quoting()).size());
    std::optional<db::RunError> error;
    TransactionWatch watch;
    // What the transaction wrote into tables that cannot roll back.
    KeptWrites kept;
    // What became of the transaction, where the session could not be asked
    // when the script stopped.
    std::optional<LeftTransaction> stopped;
    // What ran before each statement: whether any statement ran, and
    // whether a transaction was open after any of them.
    bool ran_any = false;
    bool opened_any = false;
    // The statement's place in the script, from 1, as a refusal names it.
    std::size_t number = 0;
    // Each statement is cut and classified by the session's rule as it
    // stands after the statements before it ran, as the server reads it.
    for (auto piece = sql::script::next_statement(script, 0, held->quoting()); piece;
         piece = sql::script::next_statement(script, piece->next, held->quoting())) {
        const auto quoting = held->quoting();
        std::string statement(piece->text);
        const auto kind = sql::script::classify_statement(statement, quoting);
        const auto start = Clock::now();
        ++number;
        if (is_cancelled(running)) {
            error = db::run_cancelled();
            break;
        }
        // A piece of nothing but comments (after the last statement, or
        // between two) asks the server for nothing, and some engines refuse
        // an empty statement: it runs as nothing.
        if (sql::script::holds_only_comments(statement, quoting)) {
            append_result_sets(results, statement, kind, {db::StatementResult{std::nullopt, 0, start, std::nullopt}},
                               start);
            continue;
        }
        if (needs_write_authorization(statement, kind, quoting) && !*authorization) {
            error = db::run_failed(fmt::format("internal: '{}' ran without a write authorization",
                                               sql::script::first_keyword(statement, quoting)));
            break;
        }
        if (held->open_transaction() == db::OpenTransaction::None && is_commit(statement, quoting)) {
            error = refuse_commit(!ran_any     ? BeforeCommit::Nothing
                                  : opened_any ? BeforeCommit::EndedTransaction
                                               : BeforeCommit::Autocommitted,
                                  quoting);
            if (error) break;
        }
        const auto step = sql::script::read_transaction_step(statement, quoting);
        auto watching = watch.before(*held, step);
        co_await std::move(watching);
        std::optional<Clock::time_point> deadline;
        if (timeout_secs != 0) deadline = start + std::chrono::seconds(timeout_secs);
        held->set_interrupt(running, deadline);

        auto run = run_bounded(statement, kind, &*held, running, *authorization, timeout_secs);
        auto outcome = co_await std::move(run);
        const auto finished = Clock::now();
        // The timer won, or the statement failed once its deadline had
        // passed (SQLite's progress handler, a server that gave up): either
        // way it timed out, whatever its own error said.
        const bool failed = !outcome || !*outcome;
        if (!outcome || (failed && deadline && db::failed_at_deadline(finished, *deadline))) {
            if (server_session != 0) {
                auto kill = db::Broker::kill_running(conn, server_session);
                co_await std::move(kill);
            }
            error = db::run_timed_out(timeout_secs);
            stopped = watch.left_stopped(kind);
            break;
        }
        if (!*outcome) {
            error = failure_of(std::move(outcome->error()), running);
            if (error->kind == db::RunErrorKind::Cancelled) {
                stopped = watch.left_stopped(kind);
                break;
            }
            // A write the engine refused in a run kept from writing is the
            // guard's to answer: it asks for the confirmation, or refuses as
            // the read-only connection it is.
            if (kept_from_writing && error->refused_by_engine)
                error = db::engine_refused_write(conn.config, number, statement);
            // The statement may have ended the transaction before it failed
            // (DDL commits first), or changed data in it before it failed (a
            // procedure): the server says which is open now.
            auto refreshing = held->refresh_status();
            if (co_await std::move(refreshing)) {
                const auto end = failed_statement_end(*held, statement);
                watch.after(*held, step, kind, 0, end);
                kept.after(*held, number, piece->text, step.step, end);
            } else {
                stopped = watch.left_stopped(kind);
            }
            break;
        }
        std::uint64_t affected = 0;
        for (const auto& reply : **outcome)
            affected += reply.affected;
        const bool shown_unchanged = replies_show_no_change(*held, statement, **outcome);
        append_result_sets(results, statement, kind, std::move(**outcome), start);
        ran_any = true;
        watch.after(*held, step, kind, affected, StatementEnd::Succeeded, shown_unchanged);
        opened_any =
            opened_any || held->open_transaction().value_or(db::OpenTransaction::None) != db::OpenTransaction::None;
        // A rollback that could not undo everything ends the run with the
        // server's warning: the statements after it count on what it undid.
        if (KeptWrites::may_have_kept(*held, step.step)) {
            auto warned = kept.rollback_warning(conn, *held, number, piece->text, step.step);
            if (auto failure = co_await std::move(warned)) {
                error = std::move(*failure);
                break;
            }
        }
        kept.after(*held, number, piece->text, step.step, StatementEnd::Succeeded);
    }
    // Giving the session back rolls back what is still open; a session
    // whose statement may still run is not asked.
    LeftTransaction left;
    if (stopped) {
        left = std::move(*stopped);
    } else if (!leaves_session_uncertain(error)) {
        auto asking = watch.left(*held);
        left = co_await std::move(asking);
    }
    const bool askable = !stopped && !leaves_session_uncertain(error);
    auto naming = kept.left(conn, askable ? &*held : nullptr, std::move(left));
    left = co_await std::move(naming);
    if (error) {
        error = with_left_transaction(std::move(*error), left);
    } else {
        error = ended_with(left);
    }

    auto end = end_session(std::move(*held), running, error);
    co_await std::move(end);
    if (error) co_return std::unexpected(std::move(*error));
    co_return results;
}

} // namespace zeradeza_client::tools::query
