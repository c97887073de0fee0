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

using sql::script::StatementKind;

// Named rather than anonymous: the run's frame keeps the script run, which a
// file compiled in one batch with others may only do for a type with linkage.
namespace script_detail {

using Clock = std::chrono::steady_clock;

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
void append_result_sets(std::vector<ResultSet>& out, std::string_view statement, StatementKind kind,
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
        result.statement = std::string(statement);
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

// Runs one statement whose need of the write authorization was weighed
// before it came here.
asio::awaitable<StatementOutcome> run_weighed(std::string statement, StatementKind kind, db::HeldConnection& held,
                                              std::shared_ptr<db::RunningQuery> running) {
    const bool fetched = is_fetched(kind);
    auto run = held.run(std::move(statement), MAX_ROWS, fetched ? std::move(running) : nullptr,
                        fetched ? db::ClickHouseReply::Rows : db::ClickHouseReply::Count);
    co_return co_await std::move(run);
}

// The statement bounded by the timer: nothing when the timer fired first.
// ready() has refused a statement that needs the authorization the script
// does not hold.
asio::awaitable<std::optional<StatementOutcome>> run_bounded(std::string statement, StatementKind kind,
                                                             db::HeldConnection* held,
                                                             std::shared_ptr<db::RunningQuery> running,
                                                             std::uint32_t timeout_secs) {
    auto run = run_weighed(std::move(statement), kind, *held, std::move(running));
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

} // namespace script_detail

std::expected<std::optional<WriteAuthorization>, db::RunError> authorize_writes(const model::ConnConfig& config,
                                                                                ScriptStatements& script,
                                                                                const sql::SessionReading& reading,
                                                                                bool allow_writes) {
    // A piece of nothing but comments is of no known kind, yet runs as
    // nothing (see execute_script), so it writes nothing.
    auto writes = [&script](std::size_t from,
                            const sql::Quoting& quoting) -> std::optional<sql::script::TestedStatement> {
        const auto* statement = script.read(from, quoting);
        if (statement == nullptr) return std::nullopt;
        return sql::script::TestedStatement{statement->text, statement->next,
                                            !statement->only_comments && statement->needs_authorization};
    };
    const auto reach = sql::script::tested_statements_where(script.script(), reading, writes);
    if (reach == sql::script::Reach::None) return std::optional<WriteAuthorization>();
    auto certainty = db::WriteCertainty::Certain;
    if (reach == sql::script::Reach::Some) {
        // The readings disagree. When they still do with double quotes read
        // as strings throughout, the backslash rule is what they turn on.
        const auto as_strings =
            sql::script::tested_statements_where(script.script(), reading, writes, [](const sql::Quoting& quoting) {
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
    auto run = script_detail::run_weighed(std::move(statement), kind, held, std::move(running));
    co_return co_await std::move(run);
}

namespace script_detail {

// The refusal of a script in which a block comment never closes, by any
// reading the session may give it: the comment would take every statement
// after it along, which an engine may run as nothing at all.
std::optional<db::RunError> refuse_unclosed_comment(ScriptStatements& statements, const sql::SessionReading& reading) {
    const auto script = statements.script();
    // Without a "/*" there is no comment to find, nor readings to weigh.
    if (script.find("/*") == std::string_view::npos) return std::nullopt;
    auto readings = reading.possible(script);
    // A statement that may change the session's sql_mode leaves the rest of
    // the script to be read by a mode nothing here knows.
    if (sql::script::may_change_reading(script, reading.engine())) {
        for (const auto& quoting : sql::SessionReading::unsettled(reading.engine()).possible(script))
            readings.push_back(quoting);
    }
    for (const auto& quoting : readings) {
        auto cut = [&statements, &quoting](std::size_t from) { return statements.cut(from, quoting); };
        if (auto number = sql::script::statement_with_unclosed_comment(script, quoting, cut))
            return db::run_failed(fmt::format(fmt::runtime(UNCLOSED_COMMENT), *number));
    }
    return std::nullopt;
}

// The statements of one script run one after another on its held session:
// each is taken by the session's rule as its turn finds it, its deadline
// and the cancel armed, run and accounted for, until the script ends or a
// statement stops it. The statements come cut and read from the write
// check, by each rule it weighed; the run cuts and reads anew only where
// the rule its turn finds is one the check did not take there (a SET of
// sql_mode changed it, or the check stopped at a statement that writes).
class ScriptRun : public std::enable_shared_from_this<ScriptRun> {
public:
    ScriptRun(db::OpenConn conn, std::unique_ptr<ScriptStatements> script, db::HeldConnection held,
              std::shared_ptr<db::RunningQuery> running, std::optional<WriteAuthorization> authorization,
              bool kept_from_writing)
        : m_conn(std::move(conn)), m_script(std::move(script)), m_held(std::move(held)), m_running(std::move(running)),
          m_authorization(authorization), m_kept_from_writing(kept_from_writing),
          m_server_session(m_held.server_session_id()), m_timeout_secs(m_conn.config.statement_timeout_secs) {
        // Room for every statement as the session's rule at the start cuts
        // them, which is the cut the run then takes up.
        const auto quoting = m_held.quoting();
        std::size_t statements = 0;
        for (auto piece = m_script->cut(0, quoting); piece; piece = m_script->cut(piece->next, quoting))
            ++statements;
        m_results.reserve(statements);
    }
    ScriptRun(const ScriptRun&) = delete;
    ScriptRun& operator=(const ScriptRun&) = delete;

    // Runs the statements in order until the script ends or one stops it.
    asio::awaitable<void> run_all() {
        if (m_held.runs_here()) {
            // Every SQLite call blocks a thread: the whole script goes to the
            // blocking pool in one trip, rather than a trip there and back
            // for each statement. The run is shared with the trip, which
            // touches nothing of the frame that waits for it.
            auto trip = m_held.run_here([run = shared_from_this()] {
                for (auto statement = run->next(); statement; statement = run->next())
                    if (!run->step_here(*statement)) break;
            });
            co_await std::move(trip);
            co_return;
        }
        for (auto statement = next(); statement; statement = next()) {
            auto stepping = step(*statement);
            if (!co_await std::move(stepping)) break;
        }
    }

    // The run's answer once its statements have run: the error that ends it,
    // with what became of the transaction it leaves, or nothing when its
    // result sets are the answer. Giving the session back rolls back what
    // is still open; a session whose statement may still run is not asked.
    asio::awaitable<std::optional<db::RunError>> end() {
        LeftTransaction left;
        if (m_stopped) {
            left = std::move(*m_stopped);
        } else if (!leaves_session_uncertain(m_error)) {
            if (auto known = m_watch.left_known(m_held)) {
                left = std::move(*known);
            } else {
                auto counting = m_held.change_count();
                left = m_watch.left_counted(co_await std::move(counting));
            }
        }
        const bool askable = !m_stopped && !leaves_session_uncertain(m_error);
        auto naming = m_kept.left(m_conn, askable ? &m_held : nullptr, std::move(left));
        left = co_await std::move(naming);
        if (m_error) co_return with_left_transaction(std::move(*m_error), left);
        co_return ended_with(left);
    }

    std::vector<ResultSet> take_results() { return std::move(m_results); }
    db::HeldConnection take_held() { return std::move(m_held); }

private:
    // The next statement as the session reads it now; null at the end.
    const ScriptStatement* next() {
        const auto* statement = m_script->read(m_from, m_held.quoting());
        if (statement != nullptr) m_from = statement->next;
        return statement;
    }

    // One statement: false when it stopped the run.
    asio::awaitable<bool> step(const ScriptStatement& statement) {
        const auto start = Clock::now();
        if (!ready(statement, start)) co_return !m_error;
        if (m_watch.wants_count(m_held, statement.step)) {
            auto counting = m_held.change_count();
            m_watch.counted(co_await std::move(counting));
        }
        const auto deadline = arm(start);
        auto run = run_bounded(std::string(statement.text), statement.kind, &m_held, m_running, m_timeout_secs);
        auto outcome = co_await std::move(run);
        if (timed_out(outcome, deadline)) {
            if (m_server_session != 0) {
                auto kill = db::Broker::kill_running(m_conn, m_server_session);
                co_await std::move(kill);
            }
            stop(db::run_timed_out(m_timeout_secs), statement);
            co_return false;
        }
        if (!*outcome) {
            if (!failed(statement, std::move(outcome->error()))) co_return false;
            // The statement may have ended the transaction before it failed
            // (DDL commits first), or changed data in it before it failed (a
            // procedure): the server says which is open now.
            auto refreshing = m_held.refresh_status();
            account_failure(statement, co_await std::move(refreshing));
            co_return false;
        }
        succeeded(statement, std::move(**outcome), start);
        // A rollback that could not undo everything ends the run with the
        // server's warning: the statements after it count on what it undid.
        if (KeptWrites::may_have_kept(m_held, statement.step.step)) {
            auto warned = m_kept.rollback_warning(m_conn, m_held, m_number, statement.text, statement.step.step);
            if (auto failure = co_await std::move(warned)) {
                m_error = std::move(*failure);
                co_return false;
            }
        }
        m_kept.after(m_held, m_number, statement.text, statement.step.step, StatementEnd::Succeeded);
        co_return true;
    }

    // One statement, on the thread of run_here: false when it stopped the
    // run. The timeout and a cancel reach the statement through the
    // session's interrupt alone, which also ends a wait for another
    // connection's lock; SQLite's state is read off its handle, so a failed
    // statement leaves it known.
    bool step_here(const ScriptStatement& statement) {
        const auto start = Clock::now();
        if (!ready(statement, start)) return !m_error;
        if (m_watch.wants_count(m_held, statement.step)) m_watch.counted(m_held.change_count_now());
        const auto deadline = arm(start);
        // ready() has refused a statement that needs the authorization the
        // script does not hold.
        std::optional<StatementOutcome> outcome =
            m_held.run_now(statement.text, MAX_ROWS, is_fetched(statement.kind) ? m_running : nullptr);
        if (timed_out(outcome, deadline)) {
            stop(db::run_timed_out(m_timeout_secs), statement);
            return false;
        }
        if (!*outcome) {
            if (failed(statement, std::move(outcome->error()))) account_failure(statement, true);
            return false;
        }
        succeeded(statement, std::move(**outcome), start);
        return true;
    }

    // Whether the statement is to be sent: not when the run is cancelled,
    // when it may not go to the database, or when it runs as nothing (its
    // result set is then taken as it stands). The first two stop the run.
    bool ready(const ScriptStatement& statement, Clock::time_point start) {
        ++m_number;
        if (is_cancelled(m_running)) {
            m_error = db::run_cancelled();
            return false;
        }
        // A piece of nothing but comments (after the last statement, or
        // between two) asks the server for nothing, and some engines refuse
        // an empty statement: it runs as nothing.
        if (statement.only_comments) {
            append_result_sets(m_results, statement.text, statement.kind,
                               {db::StatementResult{std::nullopt, 0, start, std::nullopt}}, start);
            return false;
        }
        if (statement.needs_authorization && !m_authorization) {
            m_error = db::run_failed(fmt::format("internal: '{}' ran without a write authorization",
                                                 sql::script::first_keyword(statement.text, statement.quoting)));
            return false;
        }
        if (statement.commits && m_held.open_transaction() == db::OpenTransaction::None) {
            m_error = refuse_commit(!m_ran_any     ? BeforeCommit::Nothing
                                    : m_opened_any ? BeforeCommit::EndedTransaction
                                                   : BeforeCommit::Autocommitted,
                                    statement.quoting);
            if (m_error) return false;
        }
        return true;
    }

    // Arms the statement's deadline, counted from its start, and the
    // session's interrupt; answers the deadline.
    std::optional<Clock::time_point> arm(Clock::time_point start) {
        std::optional<Clock::time_point> deadline;
        if (m_timeout_secs != 0) deadline = start + std::chrono::seconds(m_timeout_secs);
        m_held.set_interrupt(m_running, deadline);
        return deadline;
    }

    // The timer won, or the statement failed once its deadline had passed
    // (SQLite's progress handler, a server that gave up): either way it timed
    // out, whatever its own error said.
    static bool timed_out(const std::optional<StatementOutcome>& outcome,
                          const std::optional<Clock::time_point>& deadline) {
        if (!outcome) return true;
        return !*outcome && deadline && db::failed_at_deadline(Clock::now(), *deadline);
    }

    // The run stops midway through `statement`, whose session cannot be
    // asked what became of its transaction.
    void stop(db::RunError error, const ScriptStatement& statement) {
        m_error = std::move(error);
        m_stopped = m_watch.left_stopped(statement.kind);
    }

    // Takes the statement's failure as the run's; false when the run
    // stopped midway (a cancel), true when the session can still be asked
    // what became of its transaction (account_failure).
    bool failed(const ScriptStatement& statement, db::RunError failure) {
        m_error = failure_of(std::move(failure), m_running);
        if (m_error->kind == db::RunErrorKind::Cancelled) {
            m_stopped = m_watch.left_stopped(statement.kind);
            return false;
        }
        // A write the engine refused in a run kept from writing is the
        // guard's to answer: it asks for the confirmation, or refuses as the
        // read-only connection it is.
        if (m_kept_from_writing && m_error->refused_by_engine)
            m_error = db::engine_refused_write(m_conn.config, m_number, statement.text);
        return true;
    }

    // What the failed statement left of the transaction, once the session's
    // status is up to date (`refreshed`), or as last known when it could not be.
    void account_failure(const ScriptStatement& statement, bool refreshed) {
        if (refreshed) {
            const auto end = failed_statement_end(m_held, statement.text);
            m_watch.after(m_held, statement.step, statement.kind, 0, end);
            m_kept.after(m_held, m_number, statement.text, statement.step.step, end);
        } else {
            m_stopped = m_watch.left_stopped(statement.kind);
        }
    }

    void succeeded(const ScriptStatement& statement, std::vector<db::StatementResult> replies,
                   Clock::time_point start) {
        std::uint64_t affected = 0;
        for (const auto& reply : replies)
            affected += reply.affected;
        const bool shown_unchanged = replies_show_no_change(m_held, statement.text, replies);
        append_result_sets(m_results, statement.text, statement.kind, std::move(replies), start);
        m_ran_any = true;
        m_watch.after(m_held, statement.step, statement.kind, affected, StatementEnd::Succeeded, shown_unchanged);
        m_opened_any =
            m_opened_any || m_held.open_transaction().value_or(db::OpenTransaction::None) != db::OpenTransaction::None;
    }

    db::OpenConn m_conn;
    std::unique_ptr<ScriptStatements> m_script;
    db::HeldConnection m_held;
    std::shared_ptr<db::RunningQuery> m_running;
    std::optional<WriteAuthorization> m_authorization;
    bool m_kept_from_writing;
    std::uint64_t m_server_session;
    std::uint32_t m_timeout_secs;

    // Where the rest of the script begins.
    std::size_t m_from = 0;

    std::vector<ResultSet> m_results;
    std::optional<db::RunError> m_error;
    TransactionWatch m_watch;
    // What the transaction wrote into tables that cannot roll back.
    KeptWrites m_kept;
    // What became of the transaction, where the session could not be asked
    // when the script stopped.
    std::optional<LeftTransaction> m_stopped;
    // What ran before each statement: whether any statement ran, and
    // whether a transaction was open after any of them.
    bool m_ran_any = false;
    bool m_opened_any = false;
    // The statement's place in the script, from 1, as a refusal names it.
    std::size_t m_number = 0;
};

} // namespace script_detail

asio::awaitable<std::expected<std::vector<ResultSet>, db::RunError>>
execute_script(db::OpenConn conn, std::string script, std::optional<std::string> database, bool allow_writes,
               std::shared_ptr<db::RunningQuery> running) {
    // Whether anything is left after blanks and semicolons does not depend
    // on how quotes are read.
    const auto reading = conn.reading();
    auto statements = std::make_unique<ScriptStatements>(std::move(script));
    if (!statements->cut(0, reading.possible().front()))
        co_return std::unexpected(db::run_failed(std::string(NOTHING_TO_RUN)));
    if (auto refused = script_detail::refuse_unclosed_comment(*statements, reading))
        co_return std::unexpected(std::move(*refused));

    auto authorization = authorize_writes(conn.config, *statements, reading, allow_writes);
    if (!authorization) co_return std::unexpected(std::move(authorization.error()));
    // The check reads words, and a read may write all the same (a stored
    // function, a sequence, one of SQLite's PRAGMA functions): where the
    // check guards the connection, the engine keeps such a run from writing.
    const bool kept_from_writing = !*authorization && db::engine_keeps_from_writing(conn.config, allow_writes);

    auto hold = db::Broker::hold(conn);
    auto held = co_await std::move(hold);
    if (!held) co_return std::unexpected(db::run_failed(std::move(held.error())));
    if (running) running->set_session(conn.config.id, held->server_session_id());

    std::string_view chosen = database ? support::trim_white_space(*database) : std::string_view();
    if (chosen.empty()) chosen = support::trim_white_space(conn.config.database);
    auto use = held->use_database(std::string(chosen));
    auto used = co_await std::move(use);
    if (used && kept_from_writing) {
        auto keep = held->keep_from_writing();
        used = co_await std::move(keep);
    }
    if (!used) {
        std::optional<db::RunError> error = script_detail::failure_of(db::run_failed(std::move(used.error())), running);
        auto end = script_detail::end_session(std::move(*held), running, error);
        co_await std::move(end);
        co_return std::unexpected(std::move(*error));
    }

    auto run = std::make_shared<script_detail::ScriptRun>(std::move(conn), std::move(statements), std::move(*held),
                                                          running, *authorization, kept_from_writing);
    auto running_all = run->run_all();
    co_await std::move(running_all);
    auto ending = run->end();
    std::optional<db::RunError> error = co_await std::move(ending);

    auto end = script_detail::end_session(run->take_held(), running, error);
    co_await std::move(end);
    if (error) co_return std::unexpected(std::move(*error));
    co_return run->take_results();
}

} // namespace zeradeza_client::tools::query
