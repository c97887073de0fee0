// The query history: one row per run, listed newest first. Nothing prunes it;
// only clearing removes rows, and ids continue after a clear.
#include "store/meta_store.hpp"
#include "store/sqlite_statement.hpp"
#include "support/co_try.hpp"

#include <algorithm>

namespace zeradeza_client::store {

namespace {

// Records query runs and reads them back, keeping reads and clears in step with writes that are
// still queued. For each run, record_history packs the open pool and the entry into a job and
// pushes it onto m_history_writes. Before touching the table, query_history and clear_history wait
// for that queue to settle, then work through run_on_connection. Rows come back through
// read_history_entry, which relies on the column order of the SELECT texts.
constexpr std::uint32_t MAX_HISTORY_ROWS = 500;

// Reads columns by position, 0 for id up to 9 for source. Both SELECT texts in query_history must
// keep that order; a new column belongs at the end of each, with its read added here.
[[nodiscard]] StoreResult<HistoryEntry> read_history_entry(const SqliteStatement& row) {
    HistoryEntry entry;
    auto id = row.integer(0);
    if (!id) return std::unexpected(id.error());
    entry.id = *id;
    // Four targets starting at column 1 fill columns 1 to 4, so the next read is column 5.
    if (auto texts = row.texts(1, {&entry.connection_id, &entry.database, &entry.sql, &entry.status}); !texts) {
        return std::unexpected(texts.error());
    }
    auto row_count = row.integer(5);
    if (!row_count) return std::unexpected(row_count.error());
    entry.row_count = *row_count;
    auto elapsed = row.integer(6);
    if (!elapsed) return std::unexpected(elapsed.error());
    entry.elapsed_ms = *elapsed;
    // The one column read here that the schema lets be NULL, hence the optional read.
    auto error = row.optional_text(7);
    if (!error) return std::unexpected(error.error());
    entry.error = std::move(*error);
    auto ran_at = row.text(8);
    if (!ran_at) return std::unexpected(ran_at.error());
    entry.ran_at = std::move(*ran_at);
    auto source = row.text(9);
    if (!source) return std::unexpected(source.error());
    entry.source = std::move(*source);
    return entry;
}

} // namespace

asio::awaitable<StoreResult<void>> MetaStore::record_history(HistoryEntry entry, HistoryWrite until) {
    // Opening comes before the push, so a store that cannot open is reported even to a caller that
    // asks only for Queued. A row takes its place in the queue at the push, not when this
    // coroutine starts.
    ZC_CO_TRY(pool, this->pool());
    // Held as the queue's own job type, since a closure's has no linkage: a
    // frame in a file compiled in one batch with others holds none.
    WriteQueue::Job job = [pool = std::move(*pool), row = std::move(entry)]() -> StoreResult<void> {
        // The lease is taken when the job runs, so rows waiting in the queue hold no connection.
        auto lease = pool->acquire();
        if (!lease) return std::unexpected(lease.error());
        auto statement = SqliteStatement::prepare(
            lease->db(), "INSERT INTO query_history (connection_id, database, sql, status, row_count, elapsed_ms, "
                         "error, source) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
        if (!statement) return std::unexpected(statement.error());
        statement->bind(1, std::string_view(row.connection_id));
        statement->bind(2, std::string_view(row.database));
        statement->bind(3, std::string_view(row.sql));
        statement->bind(4, std::string_view(row.status));
        statement->bind(5, row.row_count);
        statement->bind(6, row.elapsed_ms);
        statement->bind(7, row.error);
        statement->bind(8, std::string_view(row.source));
        return statement->run();
    };
    auto queued = m_history_writes->push(std::move(job));
    // Answers success without looking at the outcome, which may not exist yet.
    if (until == HistoryWrite::Queued) co_return StoreResult<void>{};
    auto settle = m_history_writes->settled(queued->ticket);
    co_await std::move(settle);
    // Read only after the ticket has settled, because the job's result is not known before that.
    co_return queued->outcome;
}

asio::awaitable<StoreResult<std::vector<HistoryEntry>>> MetaStore::query_history(std::optional<std::string> search,
                                                                                 std::uint32_t limit) {
    const auto clamped = static_cast<std::int64_t>(std::clamp<std::uint32_t>(limit, 1, MAX_HISTORY_ROWS));
    // Lets a row recorded with HistoryWrite::Queued just before this call show up in the list.
    auto settle = m_history_writes->settled();
    co_await std::move(settle);
    auto read =
        run_on_connection([search = std::move(search), clamped](sqlite3* db) -> StoreResult<std::vector<HistoryEntry>> {
            // Decides both the SQL text and the parameter numbers: the limit is ?2 with a search
            // and ?1 without. The two uses below must stay in agreement.
            const bool filtered = search && !search->empty();
            // Sorted by id rather than ran_at, which counts whole seconds and would tie for two
            // runs within one second. AUTOINCREMENT ids keep rising.
            auto statement = SqliteStatement::prepare(
                db, filtered ? "SELECT id, connection_id, database, sql, status, row_count, elapsed_ms, error, "
                               "ran_at, source FROM query_history WHERE sql LIKE ?1 ORDER BY id DESC LIMIT ?2"
                             : "SELECT id, connection_id, database, sql, status, row_count, elapsed_ms, error, "
                               "ran_at, source FROM query_history ORDER BY id DESC LIMIT ?1");
            if (!statement) return std::unexpected(statement.error());
            if (filtered) {
                // A search for "users" becomes "%users%". SQLite's LIKE ignores the case of ASCII
                // letters by default, so it also finds "FROM Users".
                statement->bind(1, std::string_view("%" + *search + "%"));
                statement->bind(2, clamped);
            } else {
                statement->bind(1, clamped);
            }
            return read_rows(*statement, read_history_entry);
        });
    co_return co_await std::move(read);
}

asio::awaitable<StoreResult<void>> MetaStore::clear_history() {
    // A row queued before the clearing must not come back after it.
    auto settle = m_history_writes->settled();
    co_await std::move(settle);
    auto clear = run_on_connection([](sqlite3* db) -> StoreResult<void> {
        // Empties the history of every connection at once. The AUTOINCREMENT counter lives in a
        // separate SQLite table, which is why the ids carry on.
        auto statement = SqliteStatement::prepare(db, "DELETE FROM query_history");
        if (!statement) return std::unexpected(statement.error());
        return statement->run();
    });
    co_return co_await std::move(clear);
}

} // namespace zeradeza_client::store
