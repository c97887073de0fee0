// A small pool of SQLite connections to one file, shared by every thread of
// the process. Callers wait in arrival order for a free connection; SQLite's
// own file locking arbitrates with other processes that open the same file.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zeradeza_client::store {

struct SqlitePoolOptions {
    std::size_t max_connections = 2;
    std::chrono::milliseconds acquire_timeout{30'000};
    std::chrono::milliseconds idle_timeout{10 * 60'000};
    std::chrono::milliseconds max_lifetime{30 * 60'000};
    // How long a statement waits on a lock held by another connection.
    std::chrono::milliseconds busy_timeout{5'000};
};

class SqlitePool : public std::enable_shared_from_this<SqlitePool> {
    struct Slot {
        sqlite3* db;
        std::chrono::steady_clock::time_point opened;
        std::chrono::steady_clock::time_point idle_since;
    };

public:
    // A connection taken from the pool; it goes back when the lease ends.
    class Lease {
    public:
        Lease(Lease&& other) noexcept : m_pool(std::move(other.m_pool)), m_slot(other.m_slot) {
            other.m_slot.db = nullptr;
        }
        Lease& operator=(Lease&&) = delete;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease();

        sqlite3* db() const { return m_slot.db; }

    private:
        friend class SqlitePool;
        Lease(std::shared_ptr<SqlitePool> pool, Slot slot) : m_pool(std::move(pool)), m_slot(slot) {}

        std::shared_ptr<SqlitePool> m_pool;
        Slot m_slot;
    };

    // Opens the pool with one connection at once, creating the file when
    // missing; fails with SQLite's message.
    [[nodiscard]] static std::expected<std::shared_ptr<SqlitePool>, std::string> open(std::filesystem::path path,
                                                                                      SqlitePoolOptions options = {});

    SqlitePool(const SqlitePool&) = delete;
    SqlitePool& operator=(const SqlitePool&) = delete;
    ~SqlitePool();

    // A connection, after waiting in arrival order up to the acquire timeout.
    [[nodiscard]] std::expected<Lease, std::string> acquire();

private:
    struct Token {};

public:
    SqlitePool(Token, std::filesystem::path path, SqlitePoolOptions options);

private:
    [[nodiscard]] std::expected<Slot, std::string> open_connection() const;
    void give_back(Slot slot);
    bool usable(const Slot& slot, std::chrono::steady_clock::time_point now) const;

    const std::filesystem::path m_path;
    const SqlitePoolOptions m_options;

    // Guards m_idle, m_open and m_queue; m_changed is signalled under it.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Slot> m_idle;
    std::size_t m_open = 0;
    // Waiting callers in arrival order; each is served only at the front.
    std::deque<const void*> m_queue;
};

} // namespace zeradeza_client::store
