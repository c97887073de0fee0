#include "db/engine/clickhouse/row_stream.hpp"

#include "db/engine/clickhouse/json_compact.hpp"
#include "db/engine/clickhouse/request.hpp"
#include "http/http_client.hpp"
#include "support/blocking_job.hpp"
#include "support/unicode_text.hpp"

#include <tirlo/runtime/notify.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace zeradeza_client::db::clickhouse {

struct ClickHouseRowStream::Shared {
    // Guards every field below but `arrived`.
    std::mutex mutex;
    // The exchange waits on it while the buffer is full.
    std::condition_variable room;
    std::deque<model::Row> rows;
    std::vector<std::string> names;
    // The rows the reader waits for, and twice as many the buffer holds.
    std::size_t wanted = 0;
    std::size_t capacity = 0;
    bool started = false;
    // The exchange has ended; `error` says why when it failed.
    bool done = false;
    std::optional<std::string> error;
    // The reader has gone, or has everything it wants.
    bool stopped = false;
    // The reader waits on it for rows, or for the end.
    tirlo::runtime::Notify arrived;
};

// The exchange, on a thread of the blocking pool: each line of the reply
// becomes a row in the buffer.
struct ClickHouseRowStream::Exchange {
    std::shared_ptr<Shared> shared;
    ClickHouseEndpoint endpoint;
    std::string sql;

    void operator()() const {
        std::optional<std::string> failure;
        auto request = clickhouse_request(endpoint, sql + "\nFORMAT JSONEachRow", std::nullopt, 0);
        if (!request) {
            failure = std::move(request.error());
        } else {
            std::vector<std::string> names;
            auto streamed = http::http_stream_lines(*request, [&](std::string_view line) {
                if (support::trim_white_space(line).empty()) return http::LineVerdict::Continue;
                auto row = read_json_row_line(line, names);
                if (!row) {
                    // An error that strikes after the reply began comes as
                    // the server's own text in place of a row.
                    failure = fmt::format("ClickHouse stopped sending the rows: {}", support::first_scalars(line, 300));
                    return http::LineVerdict::Stop;
                }
                std::unique_lock lock(shared->mutex);
                shared->room.wait(lock, [this] { return shared->stopped || shared->rows.size() < shared->capacity; });
                if (shared->stopped) return http::LineVerdict::Stop;
                if (shared->names.empty()) shared->names = names;
                shared->rows.push_back(std::move(*row));
                // The reader waits only while it lacks a page; waking it
                // for every row would cost more than the row.
                const bool page = shared->rows.size() == shared->wanted;
                lock.unlock();
                if (page) shared->arrived.notify_one();
                return http::LineVerdict::Continue;
            });
            if (!streamed && !failure) failure = clickhouse_failure_text(streamed.error(), endpoint.password);
        }
        {
            std::lock_guard lock(shared->mutex);
            shared->done = true;
            shared->error = std::move(failure);
        }
        shared->arrived.notify_one();
    }
};

ClickHouseRowStream::ClickHouseRowStream(ClickHouseEndpoint endpoint, std::string sql)
    : m_endpoint(std::move(endpoint)), m_sql(std::move(sql)), m_shared(std::make_shared<Shared>()) {
    m_endpoint.timeout_secs = 0;
}

ClickHouseRowStream::~ClickHouseRowStream() {
    if (!m_shared) return;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stopped = true;
    }
    m_shared->room.notify_all();
}

bool ClickHouseRowStream::ended() const {
    std::lock_guard lock(m_shared->mutex);
    // A failure that next() has not handed out yet is not the end: the
    // reader that stopped here would take a broken-off reply for the whole.
    return (m_shared->done && m_shared->rows.empty() && !m_shared->error) || m_shared->stopped;
}

asio::awaitable<std::expected<model::QueryRows, std::string>> ClickHouseRowStream::next(std::uint64_t max_rows) {
    const auto wanted = static_cast<std::size_t>(std::max<std::uint64_t>(max_rows, 1));
    bool start = false;
    {
        std::lock_guard lock(m_shared->mutex);
        start = !m_shared->started;
        m_shared->started = true;
        m_shared->wanted = wanted;
        m_shared->capacity = std::max(m_shared->capacity, 2 * wanted);
    }
    m_shared->room.notify_all();
    if (start) support::start_blocking_job(Exchange{.shared = m_shared, .endpoint = m_endpoint, .sql = m_sql});
    for (;;) {
        {
            std::unique_lock lock(m_shared->mutex);
            if (m_shared->error) {
                m_shared->stopped = true;
                co_return std::unexpected(*m_shared->error);
            }
            if (m_shared->stopped) co_return model::QueryRows{};
            if (m_shared->rows.size() >= wanted || m_shared->done) {
                model::QueryRows page;
                const auto count = std::min(wanted, m_shared->rows.size());
                if (count > 0) page.columns = m_shared->names;
                page.rows.reserve(count);
                for (std::size_t i = 0; i < count; ++i) {
                    page.rows.push_back(std::move(m_shared->rows.front()));
                    m_shared->rows.pop_front();
                }
                lock.unlock();
                m_shared->room.notify_all();
                co_return page;
            }
        }
        auto waiting = m_shared->arrived.wait();
        co_await std::move(waiting);
    }
}

} // namespace zeradeza_client::db::clickhouse
