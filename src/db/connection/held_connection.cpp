// Held sessions: hold, database selection, SQLite interruption, cancellable
// reads and discard.
#include "db/connection/held_connection.hpp"

#include "db/connection/broker.hpp"
#include "db/engine/clickhouse/client.hpp"
#include "db/engine/mysql/cells.hpp"
#include "db/engine/result_readers.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "sql/script/classify.hpp"
#include "support/co_try.hpp"
#include "support/decimal_cell.hpp"
#include "support/unicode_text.hpp"

#include <tirlo/runtime/race.hpp>

#include <bit>
#include <limits>

namespace zeradeza_client::db {

namespace {

constexpr std::uint64_t NO_CAP = std::numeric_limits<std::uint64_t>::max();
constexpr int PROGRESS_INSTRUCTIONS = 10000;
constexpr std::string_view SESSION_ID_SQL = "SELECT CONNECTION_ID()";

std::uint64_t new_query_id() {
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    auto nanos =
        since_epoch.count() < 0
            ? std::uint64_t{0}
            : static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count());
    // A fresh allocation's address keeps ids of holds in the same nanosecond apart.
    auto marker = std::make_unique<char>();
    return nanos ^ std::rotl(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(marker.get())), 17);
}

bool is_cancelled(const std::shared_ptr<RunningQuery>& running) {
    return running && running->cancelled.load();
}

// `read` raced against the cancel signal when there is a running query;
// nothing when the cancel came first or won. A cancel that wins abandons
// the read midway; the session is then discarded by its owner.
template <class T>
asio::awaitable<std::optional<T>> unless_cancelled(asio::awaitable<T> read, std::shared_ptr<RunningQuery> running) {
    if (is_cancelled(running)) co_return std::nullopt;
    if (!running) co_return co_await std::move(read);
    auto wait = running->wait_cancelled();
    auto raced = tirlo::runtime::race(std::move(wait), std::move(read));
    auto outcome = co_await std::move(raced);
    if (outcome.index() == 0) co_return std::nullopt;
    co_return std::move(std::get<1>(outcome));
}

// The capped read of the first result raced against the cancel signal.
template <class Stream, class Sink>
asio::awaitable<std::expected<void, DbError>> read_cancellable(Stream& stream, Sink& sink, std::uint64_t limit,
                                                               std::shared_ptr<RunningQuery> running) {
    auto read = unless_cancelled(read_rows(&stream, &sink, limit), running);
    auto outcome = co_await std::move(read);
    if (!outcome) co_return std::expected<void, DbError>{};
    if (*outcome && !is_cancelled(running)) co_await stream.finish();
    co_return std::move(*outcome);
}

// Every result of the statement in order: each result set's first `limit`
// rows (the rest read and dropped) and each status's count. The stream is
// finished at the end of its last result.
template <class Session, class Stream>
asio::awaitable<std::expected<std::vector<StatementResult>, DbError>> read_results(Session* session, Stream* stream,
                                                                                   std::uint64_t limit) {
    std::vector<StatementResult> results;
    for (;;) {
        auto reader = result_reader(*session, limit, CellForm::Shown);
        ZC_CO_TRY(read, read_rows(stream, &reader, limit));
        ZC_CO_TRY(ended, stream->end_result());
        StatementResult result;
        if (ended->result_set) result.rows = reader.take();
        result.affected = ended->affected;
        result.matched = ended->matched;
        result.arrived = std::chrono::steady_clock::now();
        results.push_back(std::move(result));
        ZC_CO_TRY(more, stream->next_result());
        if (!*more) co_return results;
    }
}

// The paths of a held session: one for the pooled engines, whose sessions
// share one interface, one for ClickHouse. Overload resolution picks the
// path, so a held alternative without one fails to compile.

// Whether the engine refused a statement as a write because the session may
// not write.
bool refused_as_read_only(const HeldConnection::MySql&, const DbError& error) {
    return mysql::is_read_only_refusal(error);
}
bool refused_as_read_only(const HeldConnection::Sqlite&, const DbError& error) {
    return sqlite::is_read_only_refusal(error);
}

// A driver's failure of a statement, marked where the engine refused it as
// a write because the session may not write.
template <class Held> RunError statement_failure(const Held& held, const DbError& error) {
    auto failure = run_failed(db_error_text(error));
    failure.refused_by_engine = refused_as_read_only(held, error);
    return failure;
}

template <class Held>
asio::awaitable<std::expected<std::uint64_t, std::string>> execute_held(Held& held, std::string sql) {
    auto done = co_await held.session->execute(std::move(sql));
    if (!done) co_return std::unexpected(db_error_text(done.error()));
    co_return *done;
}
asio::awaitable<std::expected<std::uint64_t, std::string>> execute_held(HeldConnection::ClickHouse& held,
                                                                        std::string sql) {
    ZC_CO_TRY(posted,
              clickhouse::execute_clickhouse_blocking(held.endpoint, std::move(sql), std::to_string(held.query_id)));
    co_return 0;
}

using RowsOutcome = std::expected<model::QueryRows, RunError>;

template <class Held>
asio::awaitable<RowsOutcome> query_held(Held& held, std::string sql, std::uint64_t limit,
                                        std::shared_ptr<RunningQuery> running, CellForm form) {
    auto stream = held.session->stream(std::move(sql));
    auto reader = result_reader(*held.session, limit, form);
    auto read = co_await read_cancellable(stream, reader, limit, running);
    if (is_cancelled(running)) co_return std::unexpected(run_cancelled());
    if (!read) co_return std::unexpected(statement_failure(held, read.error()));
    co_return reader.take();
}
asio::awaitable<RowsOutcome> query_held(HeldConnection::ClickHouse& held, std::string sql, std::uint64_t limit,
                                        std::shared_ptr<RunningQuery> running, CellForm) {
    auto request = clickhouse::run_clickhouse_blocking(held.endpoint, std::move(sql), std::to_string(held.query_id),
                                                       limit == NO_CAP ? 0 : limit);
    auto answer = co_await std::move(request);
    // A cancel stops the request by a server-side kill, whose own error
    // is not what the user asked for.
    if (is_cancelled(running)) co_return std::unexpected(run_cancelled());
    if (!answer) co_return std::unexpected(run_failed(std::move(answer.error())));
    co_return std::move(*answer);
}

using ResultsOutcome = std::expected<std::vector<StatementResult>, RunError>;

// Whether a MySQL-protocol statement can change the session's state only as
// its words say: a SET that calls no function. A SET of the read-only
// setting by its words needs the write authorization; one of a user
// variable cannot lift the mode.
bool sets_only_what_it_names(const HeldConnection::MySql& held, std::string_view sql) {
    const auto quoting = Quoting::for_session(held.session->engine(), held.session->backslashes());
    return sql::script::first_keyword(sql, quoting) == "SET" &&
           sql::script::classify_statement(sql, quoting) == sql::script::StatementKind::Session &&
           sql::script::names_no_function(sql, quoting);
}

// After a statement that succeeded on a session kept from writing: a
// MySQL-protocol statement that changed the session's state may have made it
// READ WRITE again (SET by its words needs the write authorization, but a
// stored function the statement called may do it too), so the session is
// made READ ONLY again before anything else runs on it, unless its reply
// shows the change to be one that leaves the mode as it was.
asio::awaitable<std::expected<void, RunError>> still_kept_from_writing(HeldConnection::MySql& held,
                                                                       bool sets_only_named) {
    if (!held.kept_from_writing || !held.session->may_have_lifted_read_only(sets_only_named))
        co_return std::expected<void, RunError>{};
    auto kept = co_await held.session->keep_from_writing();
    if (!kept) co_return std::unexpected(run_failed(db_error_text(kept.error())));
    co_return std::expected<void, RunError>{};
}
// A SQLite statement run on its own is raced against the cancel signal, and
// the progress handler stops it on its thread. Nothing a statement runs on
// SQLite switches query_only off but PRAGMA query_only itself, which needs
// the write authorization.
asio::awaitable<ResultsOutcome> run_held(HeldConnection::Sqlite& held, std::string sql, std::uint64_t limit,
                                         std::shared_ptr<RunningQuery> running, ClickHouseReply) {
    auto stream = held.session->stream(std::move(sql));
    auto read = unless_cancelled(read_results(&*held.session, &stream, limit), running);
    auto outcome = co_await std::move(read);
    if (is_cancelled(running) || !outcome) co_return std::unexpected(run_cancelled());
    if (!*outcome) co_return std::unexpected(statement_failure(held, outcome->error()));
    co_return std::move(**outcome);
}
// A MySQL-protocol statement that may be abandoned is stopped at a cancel by
// cutting its session's connection, which ends its wait at once: no race
// against the cancel signal per statement, whose thread hand-offs cost a
// script of many short reads more than the reads themselves. The session is
// discarded after a cancel anyway.
asio::awaitable<ResultsOutcome> run_held(HeldConnection::MySql& held, std::string sql, std::uint64_t limit,
                                         std::shared_ptr<RunningQuery> running, ClickHouseReply) {
    const bool sets_only_named = held.kept_from_writing && sets_only_what_it_names(held, sql);
    if (running && !running->interrupt_with(held.session->interrupter())) co_return std::unexpected(run_cancelled());
    auto stream = held.session->stream(std::move(sql));
    auto read = read_results(&*held.session, &stream, limit);
    auto outcome = co_await std::move(read);
    if (running) running->clear_interrupt();
    if (is_cancelled(running)) co_return std::unexpected(run_cancelled());
    if (!outcome) co_return std::unexpected(statement_failure(held, outcome.error()));
    auto kept = co_await still_kept_from_writing(held, sets_only_named);
    if (!kept) co_return std::unexpected(std::move(kept.error()));
    co_return std::move(*outcome);
}
asio::awaitable<ResultsOutcome> run_held(HeldConnection::ClickHouse& held, std::string sql, std::uint64_t limit,
                                         std::shared_ptr<RunningQuery> running, ClickHouseReply reply) {
    StatementResult result;
    if (reply == ClickHouseReply::Rows) {
        auto query = query_held(held, std::move(sql), limit, std::move(running), CellForm::Shown);
        auto rows = co_await std::move(query);
        if (!rows) co_return std::unexpected(std::move(rows.error()));
        result.rows = std::move(*rows);
    } else {
        auto execute = execute_held(held, std::move(sql));
        auto posted = co_await std::move(execute);
        if (!posted) co_return std::unexpected(run_failed(std::move(posted.error())));
    }
    result.arrived = std::chrono::steady_clock::now();
    co_return std::vector<StatementResult>{std::move(result)};
}

asio::awaitable<std::expected<HeldConnection, std::string>> hold_on(std::shared_ptr<mysql::MySqlPool> pool) {
    auto session = co_await pool->acquire();
    if (!session) co_return std::unexpected(db_error_text(session.error()));
    std::string sql(SESSION_ID_SQL);
    auto rows = co_await (*session)->fetch_all(std::move(sql));
    if (!rows) co_return std::unexpected(db_error_text(rows.error()));
    std::optional<std::uint64_t> id;
    if (!rows->empty()) id = parse_session_id(mysql::mysql_cell_value(rows->front(), 0, db::CellForm::Shown));
    if (!id) co_return std::unexpected(std::string(SESSION_ID_UNREADABLE));
    co_return HeldConnection(HeldConnection::MySql{*id, std::move(*session)});
}
asio::awaitable<std::expected<HeldConnection, std::string>> hold_on(std::shared_ptr<sqlite::SqlitePool> pool) {
    auto session = co_await pool->acquire();
    if (!session) co_return std::unexpected(db_error_text(session.error()));
    co_return HeldConnection(HeldConnection::Sqlite{std::move(*session)});
}
asio::awaitable<std::expected<HeldConnection, std::string>> hold_on(clickhouse::ClickHouseEndpoint endpoint) {
    co_return HeldConnection(HeldConnection::ClickHouse{std::move(endpoint), new_query_id()});
}

std::uint64_t session_id_of(const HeldConnection::MySql& held) {
    return held.session_id;
}
std::uint64_t session_id_of(const HeldConnection::Sqlite&) {
    return 0;
}
std::uint64_t session_id_of(const HeldConnection::ClickHouse& held) {
    return held.query_id;
}

using UseOutcome = std::expected<void, std::string>;

asio::awaitable<UseOutcome> use_held(HeldConnection::MySql& held, std::string name) {
    auto sql = "USE " + quote_ident(name);
    auto used = co_await held.session->use_database(std::move(sql));
    if (!used) co_return std::unexpected(db_error_text(used.error()));
    co_return UseOutcome{};
}
// An SQLite file is its one database.
asio::awaitable<UseOutcome> use_held(HeldConnection::Sqlite&, std::string) {
    co_return UseOutcome{};
}
// Later requests name it.
asio::awaitable<UseOutcome> use_held(HeldConnection::ClickHouse& held, std::string name) {
    held.endpoint.database = std::move(name);
    co_return UseOutcome{};
}

using KeptOutcome = std::expected<void, std::string>;

asio::awaitable<KeptOutcome> keep_held_from_writing(HeldConnection::MySql& held) {
    held.kept_from_writing = true;
    if (held.session->read_only()) co_return KeptOutcome{};
    auto set = co_await held.session->keep_from_writing();
    if (!set) co_return std::unexpected(db_error_text(set.error()));
    co_return KeptOutcome{};
}
asio::awaitable<KeptOutcome> keep_held_from_writing(HeldConnection::Sqlite& held) {
    held.kept_from_writing = true;
    auto set = co_await held.session->execute("PRAGMA query_only = 1");
    if (!set) co_return std::unexpected(db_error_text(set.error()));
    co_return KeptOutcome{};
}
asio::awaitable<KeptOutcome> keep_held_from_writing(HeldConnection::ClickHouse& held) {
    held.endpoint.read_only = true;
    co_return KeptOutcome{};
}

asio::awaitable<void> discard_held(HeldConnection::MySql& held) {
    std::shared_ptr<mysql::MySqlSession> session = held.session.detach();
    if (!session) co_return;
    // A server that no longer answers gets 2 seconds; then the session is
    // dropped unclosed, which cuts its socket.
    auto close = session->close();
    co_await tirlo::runtime::timeout(std::chrono::seconds(2), std::move(close));
}
asio::awaitable<void> discard_held(HeldConnection::Sqlite& held) {
    // Closing a file needs no server; a statement still running on the
    // worker thread keeps the handle alive until it stops.
    auto session = held.session.detach();
    co_return;
}
// Every request stands alone: nothing is held.
asio::awaitable<void> discard_held(HeldConnection::ClickHouse&) {
    co_return;
}

asio::awaitable<void> release_held(HeldConnection::MySql& held, HeldRun) {
    bool clean = !held.session->in_transaction();
    if (clean) clean = (co_await held.session->reset()).has_value();
    if (!clean) {
        co_await discard_held(held);
        co_return;
    }
    // The reset dropped the session's statements. The next hold's first
    // statement is prepared again now, while nobody waits, rather than then;
    // a failure here shows again, and is reported, when it runs.
    co_await held.session->prepare(std::string(SESSION_ID_SQL));
}
// After statements, nothing short of a new session is sure to be clean,
// and opening a file again is cheap. The closed session is not reusable, so
// its pool drops it when it is given back. A condition can change nothing
// SQLite keeps for its session.
asio::awaitable<void> release_held(HeldConnection::Sqlite& held, HeldRun ran) {
    if (ran == HeldRun::Condition && !held.kept_from_writing && !held.session->in_transaction()) {
        held.session->clear_progress_handler();
        co_return;
    }
    auto closing = held.session->close();
    co_await std::move(closing);
}
asio::awaitable<void> release_held(HeldConnection::ClickHouse&, HeldRun) {
    co_return;
}

std::optional<OpenTransaction> open_transaction_of(const HeldConnection::MySql& held) {
    if (!held.session->in_transaction()) return OpenTransaction::None;
    return held.session->in_read_only_transaction() ? OpenTransaction::Unwritten : OpenTransaction::MayHoldChanges;
}
std::optional<OpenTransaction> open_transaction_of(const HeldConnection::Sqlite& held) {
    const auto writes = held.session->open_transaction_writes();
    if (!writes) return OpenTransaction::None;
    return *writes ? OpenTransaction::MayHoldChanges : OpenTransaction::Unwritten;
}
std::optional<OpenTransaction> open_transaction_of(const HeldConnection::ClickHouse&) {
    return std::nullopt;
}

asio::awaitable<bool> refresh_held(HeldConnection::MySql& held) {
    if (!held.session->reusable()) co_return false;
    // The plainest statement whose reply carries the status.
    auto asking = held.session->query_text("DO 0");
    co_return (co_await std::move(asking)).has_value();
}
// The session's counters of rows written through the storage engines. They
// count the session's own writes alone, at the moment of each statement;
// writes to the server's internal temporary tables have counters of their
// own on MariaDB (Handler_tmp_write), and reads, locking reads included,
// count nowhere here. A server that counted a read here would only make it
// look like a write, which says too much rather than too little.
constexpr std::string_view CHANGE_COUNTERS_SQL =
    "SHOW SESSION STATUS WHERE Variable_name IN ('Handler_write', 'Handler_update', 'Handler_delete')";
constexpr std::size_t CHANGE_COUNTERS = 3;

asio::awaitable<std::optional<std::uint64_t>> change_count_of(HeldConnection::MySql& held) {
    if (!held.session->reusable()) co_return std::nullopt;
    auto asking = held.session->fetch_all(std::string(CHANGE_COUNTERS_SQL));
    auto rows = co_await std::move(asking);
    if (!rows || rows->size() != CHANGE_COUNTERS) co_return std::nullopt;
    std::uint64_t total = 0;
    for (const auto& row : *rows) {
        const auto cell = mysql::mysql_cell_value(row, 1, db::CellForm::Shown);
        const auto count = cell ? support::parse_unsigned_decimal(*cell) : std::nullopt;
        if (!count) co_return std::nullopt;
        total += *count;
    }
    co_return total;
}
std::optional<std::uint64_t> sqlite_change_count(const HeldConnection::Sqlite& held) {
    const auto changes = held.session->total_changes();
    if (!changes || *changes < 0) return std::nullopt;
    return static_cast<std::uint64_t>(*changes);
}
asio::awaitable<std::optional<std::uint64_t>> change_count_of(HeldConnection::Sqlite& held) {
    co_return sqlite_change_count(held);
}
asio::awaitable<std::optional<std::uint64_t>> change_count_of(HeldConnection::ClickHouse&) {
    co_return std::nullopt;
}

std::optional<TransactionWrites> writes_of(const HeldConnection::MySql& held) {
    return held.session->transaction_writes();
}
std::optional<TransactionWrites> writes_of(const HeldConnection::Sqlite&) {
    return std::nullopt;
}
std::optional<TransactionWrites> writes_of(const HeldConnection::ClickHouse&) {
    return std::nullopt;
}

bool opens_implicitly(const HeldConnection::MySql& held) {
    return !held.session->autocommits();
}
bool opens_implicitly(const HeldConnection::Sqlite&) {
    return false;
}
bool opens_implicitly(const HeldConnection::ClickHouse&) {
    return false;
}

// SQLite reads its state off the handle, and ClickHouse keeps none.
asio::awaitable<bool> refresh_held(HeldConnection::Sqlite&) {
    co_return true;
}
asio::awaitable<bool> refresh_held(HeldConnection::ClickHouse&) {
    co_return true;
}

} // namespace

std::optional<std::uint64_t> parse_session_id(const model::Cell& cell) {
    if (!cell) return std::nullopt;
    return support::parse_unsigned_decimal(*cell);
}

bool failed_at_deadline(std::chrono::steady_clock::time_point finished,
                        std::chrono::steady_clock::time_point deadline) {
    // Far more than a kernel timer tick, far less than any time limit a user
    // can set (whole seconds).
    constexpr auto SERVER_CLOCK_SLACK = std::chrono::milliseconds(50);
    return finished + SERVER_CLOCK_SLACK >= deadline;
}

asio::awaitable<std::expected<HeldConnection, std::string>> Broker::hold(OpenConn conn) {
    return std::visit([](const auto& handle) { return hold_on(handle); }, conn.engine);
}

std::uint64_t HeldConnection::server_session_id() const {
    return std::visit([](const auto& held) { return session_id_of(held); }, m_held);
}

Quoting HeldConnection::quoting() const {
    struct Reader {
        Quoting operator()(const MySql& held) const {
            return Quoting::for_session(held.session->engine(), held.session->backslashes());
        }
        Quoting operator()(const Sqlite&) const { return Quoting::default_mode(model::Engine::Sqlite); }
        Quoting operator()(const ClickHouse&) const { return Quoting::default_mode(model::Engine::ClickHouse); }
    };
    return std::visit(Reader{}, m_held);
}

asio::awaitable<std::expected<void, std::string>> HeldConnection::use_database(std::string name) {
    auto trimmed = std::string(support::trim_white_space(name));
    if (trimmed.empty()) co_return std::expected<void, std::string>{};
    auto use = std::visit([&trimmed](auto& held) { return use_held(held, std::move(trimmed)); }, m_held);
    co_return co_await std::move(use);
}

asio::awaitable<std::expected<void, std::string>> HeldConnection::keep_from_writing() {
    auto keeping = std::visit([](auto& held) { return keep_held_from_writing(held); }, m_held);
    co_return co_await std::move(keeping);
}

void HeldConnection::set_interrupt(const std::shared_ptr<RunningQuery>& running,
                                   std::optional<std::chrono::steady_clock::time_point> deadline) {
    auto* lite = std::get_if<Sqlite>(&m_held);
    if (lite == nullptr || (!running && !deadline)) return;
    // Asked on SQLite's worker thread every PROGRESS_INSTRUCTIONS
    // instructions: one flag read and one clock read. The flag is shared
    // with the run, which it keeps alive.
    std::shared_ptr<const std::atomic<bool>> cancelled;
    if (running) cancelled = std::shared_ptr<const std::atomic<bool>>(running, &running->cancelled);
    lite->session->set_interrupt(PROGRESS_INSTRUCTIONS, std::move(cancelled), deadline);
}

void HeldConnection::clear_interrupt() {
    if (auto* lite = std::get_if<Sqlite>(&m_held)) lite->session->clear_progress_handler();
}

std::optional<OpenTransaction> HeldConnection::open_transaction() const {
    return std::visit([](const auto& held) { return open_transaction_of(held); }, m_held);
}

asio::awaitable<bool> HeldConnection::refresh_status() {
    auto refresh = std::visit([](auto& held) { return refresh_held(held); }, m_held);
    co_return co_await std::move(refresh);
}

std::optional<TransactionWrites> HeldConnection::transaction_writes() const {
    return std::visit([](const auto& held) { return writes_of(held); }, m_held);
}

bool HeldConnection::opens_transactions_implicitly() const {
    return std::visit([](const auto& held) { return opens_implicitly(held); }, m_held);
}

asio::awaitable<std::optional<std::uint64_t>> HeldConnection::change_count() {
    auto asking = std::visit([](auto& held) { return change_count_of(held); }, m_held);
    co_return co_await std::move(asking);
}

asio::awaitable<std::expected<std::uint64_t, std::string>> HeldConnection::execute(std::string sql) {
    return std::visit([&sql](auto& held) { return execute_held(held, std::move(sql)); }, m_held);
}

asio::awaitable<std::expected<model::QueryRows, RunError>>
HeldConnection::query_cancellable(std::string sql, std::uint64_t max_rows, std::shared_ptr<RunningQuery> running,
                                  CellForm form) {
    const std::uint64_t limit = max_rows == NO_CAP ? NO_CAP : max_rows + 1;
    return std::visit([&](auto& held) { return query_held(held, std::move(sql), limit, std::move(running), form); },
                      m_held);
}

asio::awaitable<std::expected<std::vector<StatementResult>, RunError>>
HeldConnection::run(std::string sql, std::uint64_t max_rows, std::shared_ptr<RunningQuery> running,
                    ClickHouseReply reply) {
    const std::uint64_t limit = max_rows == NO_CAP ? NO_CAP : max_rows + 1;
    return std::visit([&](auto& held) { return run_held(held, std::move(sql), limit, std::move(running), reply); },
                      m_held);
}

bool HeldConnection::runs_here() const {
    return std::holds_alternative<Sqlite>(m_held);
}

asio::awaitable<void> HeldConnection::run_here(std::move_only_function<void()> work) {
    auto& lite = std::get<Sqlite>(m_held);
    auto job = lite.session->run_here(std::move(work));
    co_await std::move(job);
}

std::expected<std::vector<StatementResult>, RunError>
HeldConnection::run_now(std::string_view sql, std::uint64_t max_rows, const std::shared_ptr<RunningQuery>& running) {
    auto& lite = std::get<Sqlite>(m_held);
    const std::uint64_t limit = max_rows == NO_CAP ? NO_CAP : max_rows + 1;
    std::vector<sqlite::SqliteRow> rows;
    auto ended = lite.session->run_now(sql, limit, rows);
    if (is_cancelled(running)) return std::unexpected(run_cancelled());
    if (!ended) return std::unexpected(statement_failure(lite, ended.error()));
    StatementResult result;
    if (ended->result_set) {
        auto reader = result_reader(*lite.session, limit, CellForm::Shown);
        for (const auto& row : rows)
            reader.add(row);
        result.rows = reader.take();
    }
    result.affected = ended->affected;
    result.arrived = std::chrono::steady_clock::now();
    return std::vector<StatementResult>{std::move(result)};
}

std::optional<std::uint64_t> HeldConnection::change_count_now() const {
    return sqlite_change_count(std::get<Sqlite>(m_held));
}

asio::awaitable<void> HeldConnection::discard(HeldConnection held) {
    auto discard = std::visit([](auto& alternative) { return discard_held(alternative); }, held.m_held);
    co_await std::move(discard);
}

asio::awaitable<void> HeldConnection::release(HeldConnection held, HeldRun ran) {
    auto release = std::visit([ran](auto& alternative) { return release_held(alternative, ran); }, held.m_held);
    co_await std::move(release);
}

} // namespace zeradeza_client::db
