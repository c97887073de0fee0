// The connection pool of the local store. Connections are opened lazily up to
// the limit, checked before they are handed out and retired when they have
// been idle or alive too long, so a long-running window does not keep stale
// file handles.
#include "store/sqlite_pool.hpp"

#include "store/sqlite_statement.hpp"

#include <algorithm>

namespace zeradeza_client::store {

using Clock = std::chrono::steady_clock;

std::expected<std::shared_ptr<SqlitePool>, std::string> SqlitePool::open(std::filesystem::path path,
                                                                         SqlitePoolOptions options) {
    auto pool = std::make_shared<SqlitePool>(Token{}, std::move(path), options);
    auto first = pool->open_connection();
    if (!first) return std::unexpected(first.error());
    pool->m_open = 1;
    pool->m_idle.push_back(*first);
    return pool;
}

SqlitePool::SqlitePool(Token, std::filesystem::path path, SqlitePoolOptions options)
    : m_path(std::move(path)), m_options(options) {}

SqlitePool::~SqlitePool() {
    // Every lease holds the pool alive, so only idle connections remain here.
    for (auto& slot : m_idle)
        sqlite3_close_v2(slot.db);
}

std::expected<SqlitePool::Slot, std::string> SqlitePool::open_connection() const {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(m_path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        std::string text = db ? sqlite_error_text(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        return std::unexpected(std::move(text));
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, static_cast<int>(m_options.busy_timeout.count()));
    const auto now = Clock::now();
    return Slot{db, now, now};
}

bool SqlitePool::usable(const Slot& slot, Clock::time_point now) const {
    if (now - slot.opened >= m_options.max_lifetime) return false;
    if (now - slot.idle_since >= m_options.idle_timeout) return false;
    // A connection left inside a transaction would hold the file's locks.
    return sqlite3_get_autocommit(slot.db) != 0;
}

std::expected<SqlitePool::Lease, std::string> SqlitePool::acquire() {
    const auto deadline = Clock::now() + m_options.acquire_timeout;
    std::unique_lock lock(m_mutex);
    int marker = 0;
    m_queue.push_back(&marker);
    const auto leave_queue = [&] {
        m_queue.erase(std::find(m_queue.begin(), m_queue.end(), &marker));
        // The next waiter may now be at the front.
        m_changed.notify_all();
    };
    while (true) {
        const bool ready = m_queue.front() == &marker && (!m_idle.empty() || m_open < m_options.max_connections);
        if (ready) break;
        if (m_changed.wait_until(lock, deadline) == std::cv_status::timeout) {
            const bool ready_now =
                m_queue.front() == &marker && (!m_idle.empty() || m_open < m_options.max_connections);
            if (!ready_now) {
                leave_queue();
                return std::unexpected(std::string("timed out waiting for a connection to meta.db"));
            }
            break;
        }
    }
    leave_queue();

    const auto now = Clock::now();
    while (!m_idle.empty()) {
        Slot slot = m_idle.back();
        m_idle.pop_back();
        if (usable(slot, now)) return Lease(shared_from_this(), slot);
        sqlite3_close_v2(slot.db);
        --m_open;
    }
    // Open a fresh connection outside the lock; the count reserves its place.
    ++m_open;
    lock.unlock();
    auto slot = open_connection();
    if (!slot) {
        lock.lock();
        --m_open;
        m_changed.notify_all();
        return std::unexpected(slot.error());
    }
    return Lease(shared_from_this(), *slot);
}

void SqlitePool::give_back(Slot slot) {
    slot.idle_since = Clock::now();
    std::lock_guard lock(m_mutex);
    m_idle.push_back(slot);
    m_changed.notify_all();
}

SqlitePool::Lease::~Lease() {
    if (m_slot.db != nullptr) m_pool->give_back(m_slot);
}

} // namespace zeradeza_client::store
