// Rows per second of Broker::query on a 100,000-row MariaDB table, against
// the same query read with bare Connector/C (text protocol, every cell
// copied into a string) in the same run.
#include "db/connection/broker.hpp"

#include "zc_test/async_run.hpp"
#include "zc_test/bare_mysql.hpp"
#include "zc_test/broker_setup.hpp"
#include "zc_test/test_env.hpp"

#include <asio/io_context.hpp>
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace zeradeza_client;

// Must match the bounds in the sequence table's name, seq_1_to_100000: both benchmarks report an
// error when a result holds any other number of rows.
constexpr std::int64_t ROWS = 100000;
constexpr const char* QUERY = "SELECT id, name, amount FROM broker_bench.t";

// Connects, looks the connection up by the config's id, then rebuilds the table; the first step
// that fails yields nullopt, which the benchmarks turn into a skip.
asio::awaitable<std::optional<db::OpenConn>> open(db::Broker& broker, model::ConnConfig config) {
    auto connected = co_await broker.connect(config);
    if (!connected) co_return std::nullopt;
    auto conn = co_await broker.get(config.id);
    if (!conn) co_return std::nullopt;
    // The order matters: the table may survive an earlier run, and without the TRUNCATE the INSERT
    // would hit its primary keys. Row 3, for example, becomes (3, 'name-3', 4.50).
    std::vector<std::string> setup = {
        "CREATE DATABASE IF NOT EXISTS broker_bench",
        "CREATE TABLE IF NOT EXISTS broker_bench.t (id INT PRIMARY KEY, name VARCHAR(40), amount DECIMAL(12,2))",
        "TRUNCATE TABLE broker_bench.t",
        // The sequence engine's table; recursive CTEs are capped by the server.
        "INSERT INTO broker_bench.t SELECT seq, CONCAT('name-', seq), seq * 1.5 FROM broker_bench.seq_1_to_100000",
    };
    for (auto& sql : setup) {
        auto done = co_await db::Broker::execute(*conn, std::move(sql));
        if (!done) co_return std::nullopt;
    }
    co_return *conn;
}

// The io_context is declared first, so it is destroyed last, after the broker and the connection
// whose coroutines run on it.
struct Fixture {
    asio::io_context io;
    std::unique_ptr<db::Broker> broker = std::make_unique<db::Broker>();
    std::optional<db::OpenConn> conn;
    std::optional<model::ConnConfig> config = zc_test::mariadb_record("broker-bench");

    Fixture() {
        if (config) conn = zc_test::run_on(io, open(*broker, *config));
    }
    ~Fixture() {
        // Dropping the database still needs the connection, so it runs before the handle and then
        // the broker are let go.
        if (conn) zc_test::run_on(io, db::Broker::execute(*conn, "DROP DATABASE IF EXISTS broker_bench"));
        conn.reset();
        broker.reset();
    }
};

// Built on the first call and shared by both benchmarks, so the table is filled once and outside
// the timed loops.
Fixture& fixture() {
    static Fixture shared;
    return shared;
}

void BM_BrokerQuery(benchmark::State& state) {
    auto& f = fixture();
    if (!f.conn) {
        state.SkipWithError("MariaDB test service not available");
        return;
    }
    for (auto _ : state) {
        auto rows = zc_test::run_on(f.io, db::Broker::query(*f.conn, QUERY));
        if (!rows || rows->rows.size() != ROWS) state.SkipWithError("query failed");
        benchmark::DoNotOptimize(rows);
    }
    // Turns the time into rows per second: 10 iterations count as 1,000,000 items.
    state.SetItemsProcessed(state.iterations() * ROWS);
}

void BM_BareConnectorC(benchmark::State& state) {
    auto& f = fixture();
    if (!f.conn) {
        state.SkipWithError("MariaDB test service not available");
        return;
    }
    // Dereferencing the config is sound here because conn is only ever set when a config exists.
    zc_test::BareMysql bare(*f.config, zc_test::BareSession::Plain);
    if (bare.error()) {
        state.SkipWithError(bare.error()->c_str());
        return;
    }
    for (auto _ : state) {
        auto rows = bare.rows(QUERY);
        if (rows.size() != ROWS) state.SkipWithError("bare query failed");
        benchmark::DoNotOptimize(rows);
    }
    state.SetItemsProcessed(state.iterations() * ROWS);
}

BENCHMARK(BM_BrokerQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareConnectorC)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
