// run_query on 2000 rows of 10 columns from MariaDB, from the request bytes
// to the answer bytes through the command table (history row included),
// against the bare Connector/C fetch of the same rows over the same kind of
// session in the same run; and the runner alone, without the command frame
// and the history. Two tables: one of mixed types, and one of ten short
// VARCHAR columns sent as the Run button sends it (with a cancel token).
#include "app/memory_policy.hpp"
#include "commands/command_table.hpp"
#include "db/connection/broker.hpp"
#include "db/connection/query_registry.hpp"
#include "store/meta_store.hpp"
#include "tools/query/execute_script.hpp"

#include "zc_test/async_run.hpp"
#include "zc_test/bare_mysql.hpp"
#include "zc_test/broker_setup.hpp"
#include "zc_test/msg_builder.hpp"
#include "zc_test/test_env.hpp"

#include <asio/io_context.hpp>
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

using namespace zeradeza_client;

// Each benchmark takes its connection from one shared Fixture, which creates the tables once,
// before any timed loop, and drops them at exit. The three benchmarks then read the same tables
// through different layers and report rows per second, so their figures can be set side by side.
// Without a usable MariaDB the fixture stays not ready and each benchmark skips itself. ROWS has
// to match the seq_1_to_2000 tables that prepare fills from: two benchmarks check their row count
// against it, and all three use it for their rate.
constexpr std::size_t ROWS = 2000;

// The process id keeps two runs at the same time on one server from filling and dropping each
// other's tables.
std::string database_name() {
    static const std::string name = fmt::format("run_query_bench_{}", ::getpid());
    return name;
}

// The table is named with its database because the request leaves its database argument empty.
std::string query_text() {
    return fmt::format("SELECT id, code, name, note, amount, ratio, big, made, flag, missing FROM {}.t ORDER BY id",
                       database_name());
}

std::string text_query_text() {
    return fmt::format("SELECT * FROM {}.wide", database_name());
}

// Stops at the first failure and returns false, which leaves Fixture::ready false. The config is
// taken by value, so the coroutine holds its own copy across its suspensions, while the broker is
// only referenced and must outlive the run.
asio::awaitable<bool> prepare(db::Broker& broker, model::ConnConfig config) {
    auto connected = co_await broker.connect(config);
    if (!connected) co_return false;
    auto conn = co_await broker.get(config.id);
    if (!conn) co_return false;
    const auto db = database_name();
    // The order matters: the database comes first, then each table is created, emptied and filled.
    // TRUNCATE keeps rows left under a reused process id from clashing with the primary key or
    // adding to the 2000. For seq = 8 the mixed row has code '00000008', note 'note ' twice (1 + 8
    // % 7 = 2), amount 10.00 and flag 0; the wide row runs from 'c1-8' and 'c2-16' to 'c10-80'.
    std::vector<std::string> setup = {
        "CREATE DATABASE IF NOT EXISTS " + db,
        "CREATE TABLE IF NOT EXISTS " + db +
            ".t (id INT PRIMARY KEY, code CHAR(8), name VARCHAR(40), note TEXT, amount DECIMAL(12,2), ratio DOUBLE, "
            "big BIGINT UNSIGNED, made DATETIME, flag TINYINT, missing VARCHAR(10) NULL)",
        "TRUNCATE TABLE " + db + ".t",
        "INSERT INTO " + db +
            ".t SELECT seq, LPAD(seq, 8, '0'), CONCAT('name-', seq), REPEAT('note ', 1 + seq % 7), seq * 1.25, "
            "seq / 7, seq * 1000003, '2024-01-02 03:04:05' + INTERVAL seq MINUTE, seq % 2, NULL FROM " +
            db + ".seq_1_to_2000",
        "CREATE TABLE IF NOT EXISTS " + db +
            ".wide (c1 VARCHAR(24), c2 VARCHAR(24), c3 VARCHAR(24), c4 VARCHAR(24), c5 VARCHAR(24), "
            "c6 VARCHAR(24), c7 VARCHAR(24), c8 VARCHAR(24), c9 VARCHAR(24), c10 VARCHAR(24))",
        "TRUNCATE TABLE " + db + ".wide",
        "INSERT INTO " + db +
            ".wide SELECT CONCAT('c1-', seq), CONCAT('c2-', seq * 2), CONCAT('c3-', seq * 3), CONCAT('c4-', seq * 4), "
            "CONCAT('c5-', seq * 5), CONCAT('c6-', seq * 6), CONCAT('c7-', seq * 7), CONCAT('c8-', seq * 8), "
            "CONCAT('c9-', seq * 9), CONCAT('c10-', seq * 10) FROM " +
            db + ".seq_1_to_2000",
    };
    for (auto& sql : setup) {
        auto done = co_await db::Broker::execute(*conn, std::move(sql));
        if (!done) co_return false;
    }
    co_return true;
}

// The history row's commit waits for the disk, which measures the machine's
// other load rather than this code: the store goes to tmpfs when there is one.
std::string store_dir() {
    // The error_code overloads keep a missing or unwritable /dev/shm from throwing. A folder left
    // under the same process id is emptied first, so the history starts with no old rows.
    std::error_code ignored;
    if (std::filesystem::is_directory("/dev/shm", ignored)) {
        auto dir = std::filesystem::path("/dev/shm") / fmt::format("run-query-bench-{}", ::getpid());
        std::filesystem::remove_all(dir, ignored);
        std::filesystem::create_directories(dir, ignored);
        return dir.string();
    }
    return zc_test::scratch_dir("run-query-bench");
}

// Owns all that the benchmarks share. The io_context is declared first and so destroyed last,
// after the broker and the container that were used on it.
struct Fixture {
    asio::io_context io;
    std::shared_ptr<db::Broker> broker = std::make_shared<db::Broker>();
    std::optional<model::ConnConfig> config = zc_test::mariadb_record("run-query-bench");
    tirlo::ContainerRef ctx;
    std::unique_ptr<tirlo::Command> run_query;
    bool ready = false;

    Fixture() {
        // With no MariaDB settings nothing is built: run_query and ctx stay null, so a benchmark
        // must test ready before it touches them.
        if (!config) return;
        ::setenv("XDG_DATA_HOME", store_dir().c_str(), 1);
        // The data folder has to be set before the MetaStore is made below, because the store
        // finds its file through it.
        tirlo::Container container;
        container.bind(broker);
        container.bind(std::make_shared<db::QueryRegistry>());
        container.bind(std::make_shared<store::MetaStore>());
        // The container is const from here on, so every bind has to come before this line.
        ctx = std::make_shared<const tirlo::Container>(std::move(container));
        for (auto& command : commands::command_table())
            if (command->name() == "run_query") run_query = std::move(command);
        ready = zc_test::run_on(io, prepare(*broker, *config));
    }
    // The database is dropped while the broker still exists. The command, container and broker are
    // then released before the history folder is deleted, so the fixture no longer holds the store
    // when its files go.
    ~Fixture() {
        if (ready) {
            auto conn = zc_test::run_on(io, broker->get(config->id));
            if (conn) zc_test::run_on(io, db::Broker::execute(*conn, "DROP DATABASE IF EXISTS " + database_name()));
        }
        run_query.reset();
        ctx.reset();
        broker.reset();
        std::error_code ignored;
        if (const char* dir = std::getenv("XDG_DATA_HOME");
            dir != nullptr && std::string_view(dir).starts_with("/dev/shm/"))
            std::filesystem::remove_all(dir, ignored);
    }
};

// Built on the first call, from inside a benchmark, and so after main has set the allocator
// policy; a namespace-scope object would be built before main. It is destroyed after main returns.
Fixture& fixture() {
    static Fixture shared;
    return shared;
}

// Argument 0: the mixed table without a token; 1: the VARCHAR table with a
// token, as the Run button sends it.
void BM_RunQueryCommand(benchmark::State& state) {
    auto& f = fixture();
    if (!f.ready) {
        state.SkipWithError("MariaDB test service not available");
        return;
    }
    const bool as_run_button = state.range(0) != 0;
    // Built once, outside the timing, and kept alive for every call that reads it. The five fields
    // are the connection id, script, database, write permission and cancel token; the id must be
    // the one the fixture connected under.
    const zc_test::Bytes request = zc_test::msg()
                                       .arr(5)
                                       .str("run-query-bench")
                                       .str(as_run_button ? text_query_text() : query_text())
                                       .str("")
                                       .boolean(false)
                                       .str(as_run_button ? "run-query-bench-token" : "");
    std::size_t answer_bytes = 0;
    for (auto _ : state) {
        auto call = f.run_query->call(f.ctx, request);
        auto answer = zc_test::run_on(f.io, std::move(call));
        if (!answer) {
            state.SkipWithError(answer.error().display().c_str());
            return;
        }
        // The counter shows the size of the last answer, not a sum over the iterations.
        answer_bytes = answer->size();
        benchmark::DoNotOptimize(answer);
    }
    state.counters["answer_bytes"] = static_cast<double>(answer_bytes);
    // Ten iterations count as 20000 items, which makes the reported rate rows per second rather
    // than queries per second.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * ROWS));
}

// The runner alone, without the command frame and the history row.
void BM_ExecuteScript(benchmark::State& state) {
    auto& f = fixture();
    if (!f.ready) {
        state.SkipWithError("MariaDB test service not available");
        return;
    }
    // Looked up before the loop, so the time measured is that of the script alone.
    auto conn = zc_test::run_on(f.io, f.broker->get(f.config->id));
    for (auto _ : state) {
        // This always reads the mixed table, so compare it with argument 0 of the other two
        // benchmarks.
        auto task = tools::query::execute_script(*conn, query_text(), std::nullopt, false, nullptr);
        auto results = zc_test::run_on(f.io, std::move(task));
        // The script is a single statement, so its rows are in the first result set. The count
        // keeps a cut or empty result from passing as a fast one.
        if (!results || results->front().rows.size() != ROWS) state.SkipWithError("script failed");
        benchmark::DoNotOptimize(results);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * ROWS));
}

// Argument as for BM_RunQueryCommand: which table.
void BM_BareConnectorC(benchmark::State& state) {
    auto& f = fixture();
    if (!f.ready) {
        state.SkipWithError("MariaDB test service not available");
        return;
    }
    // Connecting happens before the loop, so only the query and the fetch of its rows are timed.
    zc_test::BareMysql bare(*f.config, zc_test::BareSession::LikeBroker);
    if (bare.error()) {
        state.SkipWithError(bare.error()->c_str());
        return;
    }
    const auto sql = state.range(0) != 0 ? text_query_text() : query_text();
    for (auto _ : state) {
        auto rows = bare.rows(sql);
        if (rows.size() != ROWS) state.SkipWithError("bare query failed");
        benchmark::DoNotOptimize(rows);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * ROWS));
}

BENCHMARK(BM_RunQueryCommand)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(1);
BENCHMARK(BM_ExecuteScript)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareConnectorC)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(1);

} // namespace

// The program sets its allocator policy before anything else; so does this.
int main(int argc, char** argv) {
    zeradeza_client::app::keep_freed_memory_for_reuse();
    benchmark::Initialize(&argc, argv);
    // Initialize has taken out the flags it knows, so what remains is a mistyped option: the
    // program ends here, before a fixture or database is made.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
