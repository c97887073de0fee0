// The local store: saved connections, settings, the query history and saved
// queries in the SQLite file "meta.db". Secrets never go into the file; the
// connection operations keep passwords in the keychain.
//
// One MetaStore exists per process. Creating it touches no file: the first
// operation opens the pool, creating the folder, the file and the schema.
// Every operation runs its SQLite and keychain calls on the blocking pool and
// fails with one text, SQLite's or the keychain's, never with an exception.
#pragma once

#include "model/conn_config.hpp"
#include "store/history_entry.hpp"
#include "store/saved_query.hpp"
#include "store/sqlite_pool.hpp"
#include "store/write_queue.hpp"
#include "support/blocking_job.hpp"
#include "support/co_try.hpp"

#include <tirlo/runtime/semaphore.hpp>

#include <asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zeradeza_client::store {

template <typename T> using StoreResult = std::expected<T, std::string>;

// Settings keyed by their dotted names, in byte order of the key.
using Settings = std::map<std::string, std::string>;

// When MetaStore::record_history answers.
enum class HistoryWrite {
    // Once the row is queued, before it is written, so the caller need not
    // wait for the disk; a row that then fails to be written is left out.
    Queued,
    // Once the row is written, with the outcome of the write.
    Written,
};

class MetaStore {
public:
    // Locates "meta.db" by the data-folder rule (see meta_db_path).
    MetaStore();
    MetaStore(const MetaStore&) = delete;
    MetaStore& operator=(const MetaStore&) = delete;

    const std::filesystem::path& path() const { return m_path; }

    // The open pool, opening it on first use: the folder (mode 0700), the
    // file and the schema. A failed open leaves the store closed, so the next
    // call tries the whole opening again.
    asio::awaitable<StoreResult<std::shared_ptr<SqlitePool>>> pool();

    // Writes every pair in key order, each on its own; the first failure stops
    // and the pairs before it stay written.
    asio::awaitable<StoreResult<void>> set_setting(Settings pairs);
    // Every setting row.
    asio::awaitable<StoreResult<Settings>> settings();

    // Records one run in the query history. Rows are written one at a time
    // in the order they were queued, and every read or clearing of the
    // history first waits for the rows queued before it. The entry's `id` and
    // `ran_at` are not written: the file gives them. Fails when the store
    // cannot open and, with HistoryWrite::Written, when the write fails.
    asio::awaitable<StoreResult<void>> record_history(HistoryEntry entry, HistoryWrite until);
    // Newest first, at most `limit` rows (0 reads as 1, above 500 as 500);
    // a non-empty search keeps rows whose SQL is LIKE "%search%".
    asio::awaitable<StoreResult<std::vector<HistoryEntry>>> query_history(std::optional<std::string> search,
                                                                          std::uint32_t limit);
    asio::awaitable<StoreResult<void>> clear_history();

    // Without an id inserts a row and answers its new id; with one, replaces
    // that row's texts and answers the id, also when no row has it.
    asio::awaitable<StoreResult<std::int64_t>> save_query(std::optional<std::int64_t> id, std::string name,
                                                          std::string folder, std::string sql,
                                                          std::string connection_id, std::string database);
    // Ordered by folder, then name, in byte order.
    asio::awaitable<StoreResult<std::vector<SavedQuery>>> saved_queries();
    asio::awaitable<StoreResult<void>> delete_saved_query(std::int64_t id);

    // Writes the connection's row (insert or update by id) and, when the
    // password is not empty, the password into the keychain. Answers the
    // record with an empty password. A keychain failure fails the operation
    // with the keychain's text; the row then stays written.
    asio::awaitable<StoreResult<model::ConnConfig>> save_connection(model::ConnConfig config);
    // Every saved connection by name, each with an empty password.
    asio::awaitable<StoreResult<std::vector<model::ConnConfig>>> list_connections();
    // Removes the row and then the keychain entry; the keychain's outcome is
    // not reported.
    asio::awaitable<StoreResult<void>> delete_connection(std::string id);

private:
    std::shared_ptr<SqlitePool> open_pool_now() const;
    [[nodiscard]] StoreResult<std::shared_ptr<SqlitePool>> open_pool_blocking() const;

    // Runs `job(sqlite3*)` on the blocking pool with a connection of the open
    // pool; the store's text when the pool cannot open or lend a connection.
    // Not itself a coroutine: the job, most often a closure of the caller's,
    // reaches the frame as a function object of a type with linkage, as a
    // frame in a file compiled in one batch with others must hold.
    template <typename Job> asio::awaitable<std::invoke_result_t<Job&, sqlite3*>> run_on_connection(Job job) {
        using Result = std::invoke_result_t<Job&, sqlite3*>;
        return run_connection_job<Result>(std::move_only_function<Result(sqlite3*)>(std::move(job)));
    }

    template <typename Result>
    asio::awaitable<Result> run_connection_job(std::move_only_function<Result(sqlite3*)> job) {
        ZC_CO_TRY(pool, this->pool());
        auto leased_job = with_lease(std::move(*pool), std::move(job));
        auto run = support::run_blocking_job(std::move(leased_job));
        co_return co_await std::move(run);
    }

    // The blocking half of run_on_connection. A plain function, so the
    // closure owns its data rather than referring into a coroutine frame.
    template <typename Job> static auto with_lease(std::shared_ptr<SqlitePool> pool, Job job) {
        return [pool = std::move(pool), job = std::move(job)]() mutable -> std::invoke_result_t<Job&, sqlite3*> {
            auto lease = pool->acquire();
            if (!lease) return std::unexpected(lease.error());
            return job(lease->db());
        };
    }

    const std::filesystem::path m_path;
    const std::shared_ptr<WriteQueue> m_history_writes = WriteQueue::create();
    // One opener at a time; later callers wait and then find the pool open.
    tirlo::runtime::Semaphore m_open_permit{1};
    // Guards m_pool (the pointer, not the pool, which locks itself).
    mutable std::mutex m_cell_mutex;
    std::shared_ptr<SqlitePool> m_pool;
};

} // namespace zeradeza_client::store
