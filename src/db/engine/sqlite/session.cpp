#include "db/engine/sqlite/session.hpp"

#include "db/engine/statement_cache.hpp"
#include "support/unicode_encoding.hpp"
#include "support/unicode_text.hpp"

#include <tirlo/runtime/blocking_pool.hpp>

#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <limits>
#include <mutex>
#include <string_view>
#include <thread>

namespace zeradeza_client::db::sqlite {

using tirlo::runtime::run_blocking;

namespace {

// Rows read per trip to the blocking pool.
constexpr std::size_t BATCH_ROWS = 256;

DbError error_of(sqlite3* db, int code) {
    int extended = db != nullptr ? sqlite3_extended_errcode(db) : code;
    const char* message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    return DbError{DbErrorKind::Database, static_cast<std::uint32_t>(extended), std::to_string(extended),
                   message != nullptr ? message : "", false};
}

// What follows a statement in its text: only white space, semicolons and
// SQLite's comments (-- to the end of the line, /* ... */) are harmless.
bool is_blank_tail(std::string_view tail) {
    std::size_t i = 0;
    while (i < tail.size()) {
        const char c = tail[i];
        if (c == ';' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            ++i;
        } else if (tail.substr(i, 2) == "--") {
            auto end = tail.find('\n', i);
            i = end == std::string_view::npos ? tail.size() : end + 1;
        } else if (tail.substr(i, 2) == "/*") {
            auto end = tail.find("*/", i + 2);
            i = end == std::string_view::npos ? tail.size() : end + 2;
        } else {
            return false;
        }
    }
    return true;
}

// The encoding sqlite3_value_encoding names by `code`.
support::UnicodeEncoding encoding_of(int code) {
    switch (code) {
    case SQLITE_UTF16LE:
        return support::UnicodeEncoding::Utf16le;
    case SQLITE_UTF16BE:
        return support::UnicodeEncoding::Utf16be;
    default:
        return support::UnicodeEncoding::Utf8;
    }
}

// The bytes of a text SQLite handed over in `from`, in `to`: the same text
// wherever `to` holds it, and otherwise what the grid would show of it.
std::string text_bytes(std::string bytes, support::UnicodeEncoding from, support::UnicodeEncoding to) {
    if (from == to) return bytes;
    const std::string text = support::is_utf16(from) ? support::generalized_utf8(bytes, from) : bytes;
    if (auto exact = support::text_bytes_in(text, from, to)) return std::move(*exact);
    if (!support::is_utf16(to)) return support::utf8_lossy_from_utf16(bytes, from);
    return support::utf16_bytes(support::utf8_lossy(bytes), to).value_or(std::string());
}

} // namespace

struct SqliteSession::Core {
    explicit Core(std::size_t statement_cache) : statements(statement_cache) {}
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    sqlite3* db = nullptr;
    // Guards db, statements, encoding_probe, cached_under and interrupt across
    // the blocking-pool threads that step this session and the calls that
    // set its progress handler.
    std::mutex lock;
    StatementCache<sqlite3_stmt*> statements;
    // What the progress handler asks: the cancel flag and deadline of
    // set_interrupt. SQLite is told of the handler only when it comes or
    // goes, or its instruction count changes (`progress_every`, 0 for none).
    struct Interrupt {
        std::shared_ptr<const std::atomic<bool>> cancelled;
        std::optional<std::chrono::steady_clock::time_point> deadline;
    };
    std::optional<Interrupt> interrupt;
    int progress_every = 0;
    std::atomic<bool> busy{false};
    std::atomic<bool> closed{false};
    // A statement whose one text SQLite makes in the encoding the connection
    // holds its texts in at that moment, which it tells without reading the
    // file (see drop_statements_of_another_encoding).
    sqlite3_stmt* encoding_probe = nullptr;
    // The encoding the connection held its texts in when the cached
    // statements ran; none before the first statement.
    std::optional<support::UnicodeEncoding> cached_under;

    ~Core() { close_connection(); }

    // Whether the running statement is to stop, as the progress handler
    // says. Called with `lock` held.
    bool should_stop() const {
        if (!interrupt) return false;
        if (interrupt->cancelled && interrupt->cancelled->load()) return true;
        return interrupt->deadline && std::chrono::steady_clock::now() >= *interrupt->deadline;
    }

    static int on_progress(void* context) { return static_cast<const Core*>(context)->should_stop() ? 1 : 0; }

    // Tells SQLite of the handler, asked every `instructions` instructions,
    // unless it knows it so already. Called with `lock` held.
    void install_progress(int instructions) {
        if (progress_every == instructions) return;
        sqlite3_progress_handler(db, instructions, on_progress, this);
        progress_every = instructions;
    }

    // Called with `lock` held.
    void remove_progress() {
        sqlite3_progress_handler(db, 0, nullptr, nullptr);
        progress_every = 0;
        interrupt.reset();
    }

    // Closes every statement and then the file.
    void close_connection() {
        for (sqlite3_stmt* stmt : statements.take_all())
            sqlite3_finalize(stmt);
        sqlite3_finalize(encoding_probe);
        encoding_probe = nullptr;
        if (db != nullptr) sqlite3_close_v2(db);
        db = nullptr;
    }

    // The cached statement for `sql`, prepared on first use. Called with
    // `lock` held.
    [[nodiscard]] std::expected<sqlite3_stmt*, DbError> prepared(const std::string& sql) {
        if (auto cached = statements.find(sql)) return *cached;
        auto stmt = prepare(sql, SQLITE_PREPARE_PERSISTENT);
        if (stmt) {
            if (auto evicted = statements.insert(sql, *stmt)) sqlite3_finalize(*evicted);
        }
        return stmt;
    }

    // A statement of `sql` prepared with `flags`, not cached: the caller
    // finalizes it. Called with `lock` held.
    [[nodiscard]] std::expected<sqlite3_stmt*, DbError> prepare(std::string_view sql, unsigned int flags) {
        sqlite3_stmt* stmt = nullptr;
        const char* tail = nullptr;
        int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), flags, &stmt, &tail);
        if (rc != SQLITE_OK) return std::unexpected(error_of(db, rc));
        if (stmt == nullptr) {
            // Only white space or comments: nothing to run.
            return std::unexpected(DbError{DbErrorKind::Other, 0, {}, "the statement is empty", false});
        }
        // SQLite reads quotes its own way (a backslash escapes nothing), so a
        // text taken for one statement elsewhere may hold a second one. It
        // is refused rather than cut short or run in part.
        if (tail != nullptr && !is_blank_tail(std::string_view(tail, sql.data() + sql.size() - tail))) {
            sqlite3_finalize(stmt);
            return std::unexpected(DbError{DbErrorKind::Other, 0, {}, std::string(MORE_THAN_ONE_STATEMENT), false});
        }
        return stmt;
    }

    // Closes the cached statements that ran while the connection held its
    // texts in another encoding than it does now. A connection takes its
    // file's encoding only when it first reads the file's schema, and until
    // then holds texts as UTF-8; SQLite converts a statement's literal texts
    // once, at its first run, and its later runs hand the converted bytes
    // over labelled with the connection's encoding of the moment. A literal
    // read before the first table of a file of UTF-16 text, and read again
    // after it, would be UTF-8 bytes taken for code units. Preparing it again
    // converts it anew. A statement that is still running (a stream not read
    // to its end) is left to end its run. Called with `lock` held, before a
    // statement starts.
    void drop_statements_of_another_encoding() {
        const auto now = connection_encoding();
        if (!now) return;
        if (cached_under && *cached_under != *now)
            for (sqlite3_stmt* stmt :
                 statements.take_if([](sqlite3_stmt* cached) { return !sqlite3_stmt_busy(cached); }))
                sqlite3_finalize(stmt);
        cached_under = now;
    }

    // The encoding the connection holds its texts in now, read as a text's
    // label rather than from the file as PRAGMA encoding reads it, so that
    // asking reads no page and waits for no lock; none when the probe fails.
    std::optional<support::UnicodeEncoding> connection_encoding() {
        if (encoding_probe == nullptr &&
            sqlite3_prepare_v3(db, "SELECT CAST(X'' AS TEXT)", -1, SQLITE_PREPARE_PERSISTENT, &encoding_probe,
                               nullptr) != SQLITE_OK)
            return std::nullopt;
        std::optional<support::UnicodeEncoding> encoding;
        if (sqlite3_step(encoding_probe) == SQLITE_ROW)
            encoding = encoding_of(sqlite3_value_encoding(sqlite3_column_value(encoding_probe, 0)));
        sqlite3_reset(encoding_probe);
        return encoding;
    }

    std::shared_ptr<const std::vector<SqliteColumn>> columns_of(sqlite3_stmt* stmt) {
        int count = sqlite3_column_count(stmt);
        // Most statements of a script return no columns: they share one
        // empty list rather than each make its own.
        static const auto none = std::make_shared<const std::vector<SqliteColumn>>();
        if (count <= 0) return none;
        auto columns = std::make_shared<std::vector<SqliteColumn>>();
        for (int i = 0; i < count; ++i) {
            const char* name = sqlite3_column_name(stmt, i);
            const char* declared = sqlite3_column_decltype(stmt, i);
            columns->push_back(SqliteColumn{name != nullptr ? name : "", declared != nullptr ? declared : ""});
        }
        return columns;
    }

    // One row, each text as the bytes SQLite holds it in, unconverted: a
    // table's texts in the file's encoding, a literal or a function's result
    // in the connection's at the statement's run. SQLite's own conversion
    // of UTF-16 to UTF-8 would turn a lone surrogate into another character
    // or swallow the one after it. The row's encoding is that of its texts;
    // `texts_so_far`, the encoding of the statement's texts in the rows
    // before, gives it to a row without one and takes the row's.
    static SqliteRow read_row(sqlite3_stmt* stmt, const std::shared_ptr<const std::vector<SqliteColumn>>& columns,
                              support::UnicodeEncoding& texts_so_far) {
        SqliteRow row;
        row.columns = columns;
        int count = sqlite3_column_count(stmt);
        row.values.resize(static_cast<std::size_t>(count));
        std::vector<std::pair<std::size_t, support::UnicodeEncoding>> texts;
        for (int i = 0; i < count; ++i) {
            auto& value = row.values[static_cast<std::size_t>(i)];
            const int type = sqlite3_column_type(stmt, i);
            switch (type) {
            case SQLITE_INTEGER:
                value.storage = SqliteValue::StorageClass::Integer;
                value.integer = sqlite3_column_int64(stmt, i);
                break;
            case SQLITE_FLOAT:
                value.storage = SqliteValue::StorageClass::Float;
                value.real = sqlite3_column_double(stmt, i);
                break;
            case SQLITE_TEXT:
            case SQLITE_BLOB: {
                const bool text = type == SQLITE_TEXT;
                value.storage = text ? SqliteValue::StorageClass::Text : SqliteValue::StorageClass::Blob;
                // The label is read before the bytes: only a read of the
                // value as text may convert it, which a blob read never does.
                if (text)
                    texts.emplace_back(static_cast<std::size_t>(i),
                                       encoding_of(sqlite3_value_encoding(sqlite3_column_value(stmt, i))));
                const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt, i));
                value.bytes.assign(bytes != nullptr ? bytes : "",
                                   static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)));
                break;
            }
            default:
                break;
            }
        }
        row.text_encoding = texts.empty() ? texts_so_far : texts.front().second;
        // SQLite hands a row's texts over in one encoding, since the cache
        // holds no statement that ran under another (see
        // drop_statements_of_another_encoding). Were they to differ, the row
        // takes UTF-16, which holds every UTF-8 text SQLite makes, and the
        // odd text is converted.
        for (const auto& [at, encoding] : texts)
            if (support::is_utf16(encoding)) row.text_encoding = encoding;
        for (const auto& [at, encoding] : texts)
            if (encoding != row.text_encoding)
                row.values[at].bytes = text_bytes(std::move(row.values[at].bytes), encoding, row.text_encoding);
        texts_so_far = row.text_encoding;
        return row;
    }
};

// Named rather than anonymous: the session's coroutines keep these types in
// their frames, which a file compiled in one batch with others may only do for
// types with linkage.
namespace session_detail {

struct Batch {
    std::vector<SqliteRow> rows;
    bool done = false;
    std::optional<DbError> error;
    // The statement has result columns (it may still give no row).
    bool result_set = false;
    // Once done: the rows it changed.
    std::uint64_t changed = 0;
    // The encoding of the statement's texts in the rows read so far.
    support::UnicodeEncoding text_encoding = support::UnicodeEncoding::Utf8;
};

// The rows changed by the statement that just ended, whose run began with
// the connection's total of changes at `total_before`. SQLite keeps the
// count of the last INSERT, UPDATE or DELETE until the next one, so after
// any other statement (BEGIN, CREATE, a SELECT) it is an earlier statement's;
// it is this one's only when the total moved meanwhile.
std::uint64_t changed_since(sqlite3* db, std::int64_t total_before) {
    if (sqlite3_total_changes64(db) == total_before) return 0;
    return static_cast<std::uint64_t>(sqlite3_changes64(db));
}

// Ends a statement of `sql` that was not stepped to its end, and answers
// the rows it changed: one stopped early has made its changes all the same
// (a RETURNING makes them all before its first row). Called with `lock` held.
std::uint64_t end_early(SqliteSession::Core& core, const std::string& sql, std::int64_t total_before) {
    if (auto cached = core.statements.find(sql)) sqlite3_reset(*cached);
    if (!kept_after_run(sql))
        if (auto ran = core.statements.erase(sql)) sqlite3_finalize(*ran);
    return changed_since(core.db, total_before);
}

// SQLite's own busy handler's pauses before each try, in milliseconds; the
// last stands for every later one.
constexpr std::array<int, 12> BUSY_PAUSES{1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
// The longest part of a pause after which the handler is asked again
// whether the statement is to stop.
constexpr std::chrono::milliseconds BUSY_CHECK{10};

// SQLite's busy handler for a session: before the next try at a lock that
// another connection holds on the file, it pauses as SQLite's own handler
// does, up to BUSY_TIMEOUT in all, but gives up as soon as the progress
// handler says the statement is to stop, so a cancelled statement, or one
// past its deadline, waits for the lock no longer. Called by SQLite inside a
// step, on the thread that steps, with the session's lock held.
int wait_while_busy(void* context, int tries) {
    const auto& core = *static_cast<const SqliteSession::Core*>(context);
    const auto stop = [&core] { return core.should_stop(); };
    if (stop()) return 0;
    const auto count = static_cast<std::size_t>(tries);
    std::chrono::milliseconds waited{0};
    for (std::size_t i = 0; i < count; ++i)
        waited += std::chrono::milliseconds(BUSY_PAUSES[std::min(i, BUSY_PAUSES.size() - 1)]);
    if (waited >= BUSY_TIMEOUT) return 0;
    const auto pause = std::min(std::chrono::milliseconds(BUSY_PAUSES[std::min(count, BUSY_PAUSES.size() - 1)]),
                                BUSY_TIMEOUT - waited);
    const auto until = std::chrono::steady_clock::now() + pause;
    for (auto now = std::chrono::steady_clock::now(); now < until; now = std::chrono::steady_clock::now()) {
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(BUSY_CHECK, until - now));
        if (stop()) return 0;
    }
    return 1;
}

// Steps `stmt` for up to `limit` rows (0 = all) into `batch`: true once it
// ran to its end or failed (`batch.error`), false when the limit stopped it
// first. SQLite prepares a cached statement again inside its first step
// when the schema changed since (another connection's ALTER, the script's
// own DROP and CREATE), and only then do its columns say what this run
// returns: they are read after that step. Called with `lock` held.
bool step_into(SqliteSession::Core& core, sqlite3_stmt* stmt, std::size_t limit, Batch& batch) {
    std::shared_ptr<const std::vector<SqliteColumn>> columns;
    for (;;) {
        int rc = sqlite3_step(stmt);
        if (!columns) {
            columns = core.columns_of(stmt);
            batch.result_set = !columns->empty();
        }
        if (rc == SQLITE_ROW) {
            batch.rows.push_back(SqliteSession::Core::read_row(stmt, columns, batch.text_encoding));
            if (limit != 0 && batch.rows.size() >= limit) return false;
            continue;
        }
        if (rc != SQLITE_DONE) batch.error = error_of(core.db, rc);
        return true;
    }
}

// Steps `sql` for up to `limit` rows (0 = all); `fresh` starts it from the
// top and notes the total of changes in `total_before`. `texts_so_far` is
// the encoding of the statement's texts in the batches before (UTF-8 when
// fresh).
Batch step_rows(SqliteSession::Core& core, const std::string& sql, bool fresh, std::size_t limit,
                std::int64_t& total_before, support::UnicodeEncoding texts_so_far) {
    std::lock_guard guard(core.lock);
    Batch batch;
    batch.text_encoding = texts_so_far;
    if (fresh) core.drop_statements_of_another_encoding();
    auto stmt = core.prepared(sql);
    if (!stmt) {
        batch.error = stmt.error();
        batch.done = true;
        return batch;
    }
    if (fresh) {
        sqlite3_reset(*stmt);
        total_before = sqlite3_total_changes64(core.db);
    }
    if (!step_into(core, *stmt, limit, batch)) return batch;
    sqlite3_reset(*stmt);
    if (!kept_after_run(sql))
        if (auto ran = core.statements.erase(sql)) sqlite3_finalize(*ran);
    batch.done = true;
    batch.changed = changed_since(core.db, total_before);
    return batch;
}

// Runs `sql` once, for up to `limit` rows (0 = all), as a statement of its
// own that no other run shares: prepared for one use, as the statements of
// a script mostly are, and finalized at its end. It takes no place in the
// cache, so it costs no copy of its text, no entry to evict and no check of
// the encoding the cached statements ran under (a fresh statement converts
// its literals anew). One stopped by the limit has made its changes all the
// same. Called with `lock` held.
Batch run_once(SqliteSession::Core& core, std::string_view sql, std::size_t limit) {
    Batch batch;
    batch.done = true;
    auto stmt = core.prepare(sql, 0);
    if (!stmt) {
        batch.error = stmt.error();
        return batch;
    }
    const std::int64_t total_before = sqlite3_total_changes64(core.db);
    step_into(core, *stmt, limit, batch);
    sqlite3_finalize(*stmt);
    batch.changed = changed_since(core.db, total_before);
    return batch;
}

} // namespace session_detail

bool is_read_only_refusal(const DbError& error) {
    return error.kind == DbErrorKind::Database && error.number == SQLITE_READONLY;
}

std::optional<std::string> file_name_refusal(std::string_view path) {
    if (path.empty()) return std::string("Choose a SQLite database file.");
    if (path == ":memory:")
        return std::string("\":memory:\" is SQLite's name for a database held in memory, not a file: each session of "
                           "the connection would hold an empty database of its own, and what one wrote the others "
                           "would not see. Choose a SQLite database file.");
    // SQLite compares the prefix byte for byte; "FILE:x" is a file's name.
    if (path.starts_with("file:"))
        return fmt::format("SQLite reads a name that begins with \"file:\" as a URI, which may ask for a database "
                           "held in memory or open a file in another way, so \"{}\" names no database file. Choose "
                           "the database file by its path (one whose name begins with \"file:\" as ./file:\u2026).",
                           path);
    return std::nullopt;
}

asio::awaitable<std::expected<std::unique_ptr<SqliteSession>, DbError>>
SqliteSession::open(std::string path, SqliteAccess access, std::size_t statement_cache) {
    if (auto refused = file_name_refusal(path))
        co_return std::unexpected(DbError{DbErrorKind::Other, 0, {}, std::move(*refused), false});
    auto core = std::make_shared<Core>(statement_cache);
    auto opening = run_blocking([core, path = std::move(path), access]() -> std::optional<DbError> {
        int flags =
            (access == SqliteAccess::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
        int rc = sqlite3_open_v2(path.c_str(), &core->db, flags, nullptr);
        if (rc != SQLITE_OK) {
            auto failure = error_of(core->db, rc);
            sqlite3_close_v2(core->db);
            core->db = nullptr;
            return failure;
        }
        sqlite3_extended_result_codes(core->db, 1);
        sqlite3_busy_handler(core->db, session_detail::wait_while_busy, core.get());
        char* message = nullptr;
        rc = sqlite3_exec(core->db, "PRAGMA foreign_keys = ON", nullptr, nullptr, &message);
        sqlite3_free(message);
        if (rc != SQLITE_OK) return error_of(core->db, rc);
        return std::nullopt;
    });
    auto opened = co_await std::move(opening);
    if (opened) co_return std::unexpected(*opened);
    co_return std::unique_ptr<SqliteSession>(new SqliteSession(std::move(core)));
}

SqliteSession::~SqliteSession() = default;

bool SqliteSession::reusable() const {
    return !m_core->busy.load() && !m_core->closed.load();
}

asio::awaitable<std::expected<std::uint64_t, DbError>> SqliteSession::execute(std::string sql) {
    m_core->busy = true;
    auto job = run_blocking([core = m_core, sql = std::move(sql)]() -> std::expected<std::uint64_t, DbError> {
        std::int64_t total_before = 0;
        auto batch = session_detail::step_rows(*core, sql, true, 0, total_before, support::UnicodeEncoding::Utf8);
        if (batch.error) return std::unexpected(*batch.error);
        return batch.changed;
    });
    auto result = co_await std::move(job);
    m_core->busy = false;
    co_return result;
}

asio::awaitable<std::expected<std::vector<SqliteRow>, DbError>> SqliteSession::fetch_all(std::string sql) {
    m_core->busy = true;
    auto job = run_blocking([core = m_core, sql = std::move(sql)] {
        std::int64_t total_before = 0;
        return session_detail::step_rows(*core, sql, true, 0, total_before, support::UnicodeEncoding::Utf8);
    });
    auto batch = co_await std::move(job);
    m_core->busy = false;
    if (batch.error) co_return std::unexpected(*batch.error);
    co_return std::move(batch.rows);
}

SqliteRowStream SqliteSession::stream(std::string sql) {
    return SqliteRowStream(m_core, std::move(sql));
}

asio::awaitable<void> SqliteSession::run_here(std::move_only_function<void()> work) {
    m_core->busy = true;
    auto job = run_blocking([core = m_core, work = std::move(work)]() mutable { work(); });
    co_await std::move(job);
    m_core->busy = false;
}

std::expected<ResultStatus, DbError> SqliteSession::run_now(std::string_view sql, std::uint64_t limit,
                                                            std::vector<SqliteRow>& rows) {
    const std::size_t batch_limit =
        limit >= std::numeric_limits<std::size_t>::max() ? 0 : static_cast<std::size_t>(limit);
    session_detail::Batch batch;
    {
        std::lock_guard guard(m_core->lock);
        batch = session_detail::run_once(*m_core, sql, batch_limit);
    }
    if (batch.error) return std::unexpected(std::move(*batch.error));
    rows = std::move(batch.rows);
    return ResultStatus{batch.result_set, batch.changed, std::nullopt};
}

void SqliteSession::set_interrupt(int instructions, std::shared_ptr<const std::atomic<bool>> cancelled,
                                  std::optional<std::chrono::steady_clock::time_point> deadline) {
    std::lock_guard guard(m_core->lock);
    if (!m_core->interrupt) m_core->interrupt.emplace();
    if (m_core->interrupt->cancelled != cancelled) m_core->interrupt->cancelled = std::move(cancelled);
    m_core->interrupt->deadline = deadline;
    m_core->install_progress(instructions);
}

void SqliteSession::clear_progress_handler() {
    std::lock_guard guard(m_core->lock);
    m_core->remove_progress();
}

SqliteRowStream::~SqliteRowStream() = default;

asio::awaitable<std::expected<std::optional<SqliteRow>, DbError>> SqliteRowStream::next() {
    if (m_buffered.empty() && !m_done) {
        m_core->busy = true;
        bool fresh = !m_started;
        m_started = true;
        auto job = run_blocking([core = m_core, sql = m_sql, fresh, total_before = m_total_before,
                                 texts_so_far = m_text_encoding]() mutable {
            auto batch = session_detail::step_rows(*core, sql, fresh, BATCH_ROWS, total_before, texts_so_far);
            return std::make_pair(std::move(batch), total_before);
        });
        auto [batch, total_before] = co_await std::move(job);
        m_total_before = total_before;
        m_text_encoding = batch.text_encoding;
        m_result_set = batch.result_set;
        if (batch.done) {
            m_done = true;
            m_changed = batch.changed;
            m_core->busy = false;
        }
        if (batch.error) co_return std::unexpected(*batch.error);
        for (auto& row : batch.rows)
            m_buffered.push_back(std::move(row));
    }
    if (m_buffered.empty()) co_return std::optional<SqliteRow>{};
    auto row = std::move(m_buffered.front());
    m_buffered.pop_front();
    co_return std::optional<SqliteRow>(std::move(row));
}

asio::awaitable<void> SqliteRowStream::finish() {
    m_buffered.clear();
    if (m_started && !m_done) {
        auto job = run_blocking([core = m_core, sql = m_sql, total_before = m_total_before] {
            std::lock_guard guard(core->lock);
            return session_detail::end_early(*core, sql, total_before);
        });
        m_changed = co_await std::move(job);
    }
    m_done = true;
    m_core->busy = false;
}

asio::awaitable<std::expected<ResultStatus, DbError>> SqliteRowStream::end_result() {
    if (!m_started) {
        auto first = co_await next();
        if (!first) co_return std::unexpected(std::move(first.error()));
    }
    co_await finish();
    co_return ResultStatus{m_result_set, m_changed, std::nullopt};
}

asio::awaitable<std::expected<bool, DbError>> SqliteRowStream::next_result() {
    auto ended = co_await end_result();
    if (!ended) co_return std::unexpected(std::move(ended.error()));
    co_return false;
}

bool SqliteSession::in_transaction() const {
    std::lock_guard lock(m_core->lock);
    return m_core->db != nullptr && sqlite3_get_autocommit(m_core->db) == 0;
}

std::optional<bool> SqliteSession::open_transaction_writes() const {
    std::lock_guard lock(m_core->lock);
    if (m_core->db == nullptr || sqlite3_get_autocommit(m_core->db) != 0) return std::nullopt;
    return sqlite3_txn_state(m_core->db, nullptr) == SQLITE_TXN_WRITE;
}

std::optional<std::int64_t> SqliteSession::total_changes() const {
    std::lock_guard lock(m_core->lock);
    if (m_core->db == nullptr) return std::nullopt;
    return sqlite3_total_changes64(m_core->db);
}

asio::awaitable<void> SqliteSession::close() {
    m_core->closed = true;
    // Rolling back a large transaction writes to the file: not on the
    // runtime's threads.
    auto closing = run_blocking([core = m_core] {
        std::lock_guard guard(core->lock);
        core->close_connection();
        core->interrupt.reset();
        core->progress_every = 0;
    });
    co_await std::move(closing);
}

std::uint64_t SqliteSession::sql_length_limit() const {
    std::lock_guard lock(m_core->lock);
    if (m_core->db == nullptr) return 0;
    return static_cast<std::uint64_t>(sqlite3_limit(m_core->db, SQLITE_LIMIT_SQL_LENGTH, -1));
}

std::uint64_t SqliteSession::column_limit() const {
    std::lock_guard lock(m_core->lock);
    if (m_core->db == nullptr) return 0;
    return static_cast<std::uint64_t>(sqlite3_limit(m_core->db, SQLITE_LIMIT_COLUMN, -1));
}

} // namespace zeradeza_client::db::sqlite
