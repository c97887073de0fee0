// Pages of a 1,000,000-row MariaDB table read with browse_table, 1000 rows at
// a time: the first page and the page after 900,000 rows, in keyset mode (no
// sort) and in offset mode (a sort on the key). Keyset pages seek, so the
// late page costs what the first does; offset pages skip every row before
// them. The floor is the first page's statement read with bare Connector/C
// in the same run.
#include "db/connection/broker.hpp"
#include "tools/browse/browse_table.hpp"

#include "zc_test/async_run.hpp"
#include "zc_test/bare_mysql.hpp"
#include "zc_test/broker_setup.hpp"
#include "zc_test/test_env.hpp"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace zeradeza_client;

constexpr std::uint32_t PAGE = 1000;

const std::string DATABASE = "table_bench_" + std::to_string(::getpid());

asio::awaitable<bool> fill(db::OpenConn conn) {
    std::vector<std::string> setup = {
        "CREATE DATABASE `" + DATABASE + "`",
        "CREATE TABLE `" + DATABASE +
            "`.t (id INT NOT NULL PRIMARY KEY, name VARCHAR(40) NOT NULL, amount DECIMAL(12,2)) ENGINE=InnoDB",
        // The sequence engine's table; recursive CTEs are capped by the server.
        "INSERT INTO `" + DATABASE + "`.t SELECT seq, CONCAT('name-', seq), seq * 1.5 FROM `" + DATABASE +
            "`.seq_1_to_1000000",
        "ANALYZE TABLE `" + DATABASE + "`.t",
    };
    for (auto& sql : setup) {
        auto done = co_await db::Broker::execute(conn, std::move(sql));
        if (!done) co_return false;
    }
    co_return true;
}

struct Fixture {
    asio::io_context io;
    std::unique_ptr<db::Broker> broker = std::make_unique<db::Broker>();
    std::optional<model::ConnConfig> config = zc_test::mariadb_record("browse-bench");
    bool ready = false;

    Fixture() {
        if (!config) return;
        auto conn = zc_test::run_on(io, zc_test::open_connection(*broker, *config));
        ready = zc_test::run_on(io, fill(std::move(conn)));
    }
    ~Fixture() {
        if (config) {
            auto conn = zc_test::run_on(io, broker->get(config->id));
            if (conn) zc_test::run_on(io, db::Broker::execute(*conn, "DROP DATABASE IF EXISTS `" + DATABASE + "`"));
        }
        broker.reset();
    }
};

Fixture& fixture() {
    static Fixture shared;
    return shared;
}

void browse_pages(benchmark::State& state, std::optional<std::string> cursor, bool sorted) {
    auto& f = fixture();
    if (!f.ready) {
        state.SkipWithError("MariaDB test service not available");
        return;
    }
    tools::browse::PageRequest request{
        .database = DATABASE, .table = "t", .cursor = cursor, .limit = PAGE, .filters = {}, .sort = {}};
    if (sorted) request.sort = {{"id", "asc"}};
    const std::string first_id = cursor ? std::to_string(std::stoul(*cursor) + 1) : "1";
    for (auto _ : state) {
        auto page = zc_test::run_on(f.io, tools::browse::browse_table(*f.broker, f.config->id, request));
        if (!page || page->rows.size() != PAGE || page->rows.front().front() != first_id) {
            state.SkipWithError(page ? "wrong page" : page.error().c_str());
            break;
        }
        benchmark::DoNotOptimize(page);
    }
}

void BM_KeysetFirstPage(benchmark::State& state) {
    browse_pages(state, std::nullopt, false);
}
void BM_KeysetPageAfter900k(benchmark::State& state) {
    browse_pages(state, "900000", false);
}
void BM_OffsetFirstPage(benchmark::State& state) {
    browse_pages(state, std::nullopt, true);
}
void BM_OffsetPageAfter900k(benchmark::State& state) {
    browse_pages(state, "900000", true);
}

// The floor: the first page's statement over a bare session opened as the broker opens its own.
void BM_BareFirstPage(benchmark::State& state) {
    auto& f = fixture();
    if (!f.ready) {
        state.SkipWithError("MariaDB test service not available");
        return;
    }
    zc_test::BareMysql bare(*f.config, zc_test::BareSession::LikeBroker);
    if (bare.error()) {
        state.SkipWithError(bare.error()->c_str());
        return;
    }
    const std::string sql = "SELECT * FROM `" + DATABASE + "`.`t` ORDER BY `id` ASC LIMIT 1001";
    for (auto _ : state) {
        auto rows = bare.rows(sql);
        if (rows.size() != PAGE + 1) state.SkipWithError("bare query failed");
        benchmark::DoNotOptimize(rows);
    }
}

BENCHMARK(BM_BareFirstPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeysetFirstPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeysetPageAfter900k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OffsetFirstPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OffsetPageAfter900k)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
