#include "db/connection/snapshot_read.hpp"

#include "db/engine/clickhouse/row_stream.hpp"
#include "db/engine/result_readers.hpp"

#include <optional>
#include <utility>
#include <variant>

namespace zeradeza_client::db {

// Named rather than anonymous: the snapshot's state and its coroutines' frames
// keep these types, which a file compiled in one batch with others may only do
// for types with linkage.
namespace snapshot_detail {

template <class PooledSession, class Stream> struct PooledRead {
    PooledSession session;
    std::optional<Stream> stream;
};

using MySqlRead = PooledRead<mysql::MySqlPooledSession, mysql::MySqlRowStream>;
using SqliteRead = PooledRead<sqlite::SqlitePooledSession, sqlite::SqliteRowStream>;

struct ClickHouseRead {
    clickhouse::ClickHouseEndpoint endpoint;
    std::optional<clickhouse::ClickHouseRowStream> stream;
};

using Held = std::variant<MySqlRead, SqliteRead, ClickHouseRead>;

// The statements that start the snapshot on a fresh session. The isolation
// level applies to the next transaction only, so nothing of it outlasts
// the snapshot; under READ COMMITTED a consistent snapshot would last one
// statement.
const std::vector<std::string>& opening(const mysql::MySqlPooledSession&) {
    static const std::vector<std::string> statements = {
        "SET TRANSACTION ISOLATION LEVEL REPEATABLE READ",
        "START TRANSACTION WITH CONSISTENT SNAPSHOT, READ ONLY",
    };
    return statements;
}
const std::vector<std::string>& opening(const sqlite::SqlitePooledSession&) {
    static const std::vector<std::string> statements = {"BEGIN"};
    return statements;
}

template <class Read, class Pool>
asio::awaitable<std::expected<Read, std::string>> open_pooled(std::shared_ptr<Pool> pool) {
    auto acquiring = pool->acquire();
    auto session = co_await std::move(acquiring);
    if (!session) co_return std::unexpected(db_error_text(session.error()));
    for (const auto& statement : opening(*session)) {
        auto starting = (*session)->execute(statement);
        auto started = co_await std::move(starting);
        if (started) continue;
        // A session that may hold half a transaction's settings never goes
        // back to the pool.
        (void)session->detach();
        co_return std::unexpected(db_error_text(started.error()));
    }
    co_return Read{.session = std::move(*session), .stream = std::nullopt};
}

} // namespace snapshot_detail

struct SnapshotRead::State {
    snapshot_detail::Held held;
    // The statement being read has been read to its end, or none is open.
    bool at_end = true;
    // A read failed, which may have left the session anywhere.
    bool in_doubt = false;

    // Takes the session out of its pool for good, the stream first, since
    // it points into the session.
    void drop_session() {
        std::visit(
            [](auto& read) {
                read.stream.reset();
                if constexpr (!std::is_same_v<std::decay_t<decltype(read)>, snapshot_detail::ClickHouseRead>)
                    (void)read.session.detach();
            },
            held);
    }
};

SnapshotRead::SnapshotRead(std::unique_ptr<State> state) : m_state(std::move(state)) {}
SnapshotRead::SnapshotRead(SnapshotRead&&) noexcept = default;
SnapshotRead& SnapshotRead::operator=(SnapshotRead&&) noexcept = default;

SnapshotRead::~SnapshotRead() {
    if (m_state) m_state->drop_session();
}

namespace snapshot_detail {

template <class Read, class Pool> asio::awaitable<std::expected<Held, std::string>> open_held_pooled(Pool pool) {
    auto opening = open_pooled<Read>(std::move(pool));
    auto opened = co_await std::move(opening);
    if (!opened) co_return std::unexpected(std::move(opened.error()));
    co_return Held(std::move(*opened));
}

asio::awaitable<std::expected<Held, std::string>> open_held(const std::shared_ptr<mysql::MySqlPool>& pool) {
    return open_held_pooled<MySqlRead>(pool);
}
asio::awaitable<std::expected<Held, std::string>> open_held(const std::shared_ptr<sqlite::SqlitePool>& pool) {
    return open_held_pooled<SqliteRead>(pool);
}
asio::awaitable<std::expected<Held, std::string>> open_held(clickhouse::ClickHouseEndpoint endpoint) {
    co_return Held(ClickHouseRead{.endpoint = std::move(endpoint), .stream = std::nullopt});
}

template <class Read>
asio::awaitable<std::expected<model::QueryRows, std::string>> next_rows(Read& read, std::uint64_t max_rows,
                                                                        bool& at_end) {
    if (!read.stream) co_return model::QueryRows{};
    // The tools that read whole tables copy and compare the values.
    auto reader = result_reader(*read.session, max_rows, CellForm::Stored);
    auto reading = read_rows(&*read.stream, &reader, max_rows);
    auto done = co_await std::move(reading);
    if (!done) co_return std::unexpected(db_error_text(done.error()));
    if (reader.size() < max_rows) {
        auto finishing = read.stream->finish();
        co_await std::move(finishing);
        read.stream.reset();
        at_end = true;
    }
    co_return reader.take();
}
asio::awaitable<std::expected<model::QueryRows, std::string>> next_rows(ClickHouseRead& read, std::uint64_t max_rows,
                                                                        bool& at_end) {
    if (!read.stream) co_return model::QueryRows{};
    auto reading = read.stream->next(max_rows);
    auto page = co_await std::move(reading);
    if (page && read.stream->ended()) {
        read.stream.reset();
        at_end = true;
    }
    co_return page;
}

template <class Read> asio::awaitable<void> start_statement(Read& read, std::string sql) {
    if (read.stream) {
        auto finishing = read.stream->finish();
        co_await std::move(finishing);
    }
    read.stream.reset();
    read.stream.emplace(read.session->stream(std::move(sql)));
}
asio::awaitable<void> start_statement(ClickHouseRead& read, std::string sql) {
    read.stream.reset();
    read.stream.emplace(read.endpoint, std::move(sql));
    co_return;
}

template <class Read> asio::awaitable<bool> end_snapshot(Read& read) {
    auto ending = read.session->execute("ROLLBACK");
    auto ended = co_await std::move(ending);
    co_return ended.has_value();
}
asio::awaitable<bool> end_snapshot(ClickHouseRead&) {
    co_return true;
}

} // namespace snapshot_detail

asio::awaitable<std::expected<SnapshotRead, std::string>> SnapshotRead::open(OpenConn conn) {
    auto opening = std::visit([](const auto& handle) { return snapshot_detail::open_held(handle); }, conn.engine);
    auto opened = co_await std::move(opening);
    if (!opened) co_return std::unexpected(std::move(opened.error()));
    co_return SnapshotRead(
        std::make_unique<State>(State{.held = std::move(*opened), .at_end = true, .in_doubt = false}));
}

asio::awaitable<void> SnapshotRead::read(std::string sql) {
    m_state->at_end = false;
    auto starting = std::visit([&sql](auto& read) { return snapshot_detail::start_statement(read, std::move(sql)); },
                               m_state->held);
    co_await std::move(starting);
}

asio::awaitable<std::expected<model::QueryRows, std::string>> SnapshotRead::next_page(std::uint64_t max_rows) {
    auto& state = *m_state;
    auto reading =
        std::visit([&](auto& read) { return snapshot_detail::next_rows(read, max_rows, state.at_end); }, state.held);
    auto page = co_await std::move(reading);
    if (!page) state.in_doubt = true;
    co_return page;
}

asio::awaitable<void> SnapshotRead::close(SnapshotRead read) {
    auto state = std::move(read.m_state);
    if (!state->at_end || state->in_doubt) {
        state->drop_session();
        co_return;
    }
    auto ending = std::visit([](auto& held) { return snapshot_detail::end_snapshot(held); }, state->held);
    if (!co_await std::move(ending)) state->drop_session();
}

} // namespace zeradeza_client::db
