// The rows of one ClickHouse statement, read while the server sends them and
// handed out page by page, so that a table of any size is read with one
// request and never held whole. The exchange blocks a thread, so it runs on
// the blocking pool and passes its rows on through a buffer of two pages:
// it waits while the buffer is full, the reader waits while it is short of
// a page. The statement reads the table's parts as they were when it began,
// so its rows are one snapshot of the table.
#pragma once

#include "db/engine/clickhouse/endpoint.hpp"
#include "model/query_rows.hpp"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

namespace zeradeza_client::db::clickhouse {

class ClickHouseRowStream {
public:
    // Nothing is sent before the first next(). The read runs as long as its
    // reader takes: the connection's statement time limit is left out of it,
    // since the server counts the time its rows wait to be read.
    ClickHouseRowStream(ClickHouseEndpoint endpoint, std::string sql);
    ClickHouseRowStream(ClickHouseRowStream&&) noexcept = default;
    ClickHouseRowStream& operator=(ClickHouseRowStream&&) noexcept = default;
    // Stops the exchange if it still runs; its thread ends at the next line
    // the server sends, or when the server ends the reply.
    ~ClickHouseRowStream();

    // The next `max_rows` rows (fewer only at the end; none after it), with
    // the column names; the cells read as Broker::query reads ClickHouse's.
    // A failure of the exchange, or a line that is not a row (the server's
    // report of an error that struck after the first rows), is the user's
    // text, and ends the stream.
    asio::awaitable<std::expected<model::QueryRows, std::string>> next(std::uint64_t max_rows);

    // Every row has been handed out and the reply ended whole, or next()
    // has answered the stream's failure, or the reader stopped it. A failure
    // next() has yet to answer keeps the stream open, so the reader asks
    // again and learns it.
    bool ended() const;

private:
    // What the exchange's thread and the reader share, and the exchange.
    struct Shared;
    struct Exchange;
    ClickHouseEndpoint m_endpoint;
    std::string m_sql;
    std::shared_ptr<Shared> m_shared;
};

} // namespace zeradeza_client::db::clickhouse
