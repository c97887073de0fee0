// How fast pasted DDL becomes an ER model: generated 5 MB schema dumps read
// under their own dialect and under "auto", each reported in milliseconds,
// MB/s and as a ratio to the floor, a bare scan of the same text timed
// alongside every read.
#include "tools/ddl/ddl_import.hpp"
#include "zc_test/schema_dump.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

using namespace zeradeza_client::tools::ddl;

constexpr std::size_t DUMP_BYTES = 5 * 1024 * 1024;

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Reads `dump` once per iteration. The floor is scanned right before each
// read, so that the ratio holds however busy the machine is.
void read_dump(benchmark::State& state, const zc_test::SchemaDump& dump, const char* dialect,
               const char* expected_dialect) {
    double read = 0;
    double floor = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(zc_test::bare_scan(dump.sql));
        floor += seconds_since(start);
        start = std::chrono::steady_clock::now();
        auto diagram = parse_pasted_ddl(dialect, dump.sql);
        read += seconds_since(start);
        if (!diagram || diagram->model.tables.size() != dump.tables || diagram->skipped != 0 ||
            diagram->statements != dump.statements || diagram->dialect != expected_dialect) {
            state.SkipWithError("the generated dump did not read as expected");
            break;
        }
        benchmark::DoNotOptimize(diagram);
    }
    auto n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["read_ms"] = read / n * 1e3;
    state.counters["MB/s"] = static_cast<double>(dump.sql.size()) / 1e6 / (read / n);
    state.counters["x_floor"] = floor > 0 ? read / floor : 0;
}

const zc_test::SchemaDump& mysql_dump() {
    static const auto dump = zc_test::mysql_schema_dump(DUMP_BYTES);
    return dump;
}

const zc_test::SchemaDump& postgres_dump() {
    static const auto dump = zc_test::postgres_schema_dump(DUMP_BYTES);
    return dump;
}

void BM_BareScanFloor(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(zc_test::bare_scan(mysql_dump().sql));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * mysql_dump().sql.size()));
}
BENCHMARK(BM_BareScanFloor)->Unit(benchmark::kMillisecond);

void BM_MysqlDumpAsMysql(benchmark::State& state) {
    read_dump(state, mysql_dump(), "mysql", "mysql");
}
BENCHMARK(BM_MysqlDumpAsMysql)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MysqlDumpAuto(benchmark::State& state) {
    read_dump(state, mysql_dump(), "auto", "mysql");
}
BENCHMARK(BM_MysqlDumpAuto)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PostgresDumpAsPostgres(benchmark::State& state) {
    read_dump(state, postgres_dump(), "postgresql", "postgresql");
}
BENCHMARK(BM_PostgresDumpAsPostgres)->Unit(benchmark::kMillisecond)->UseRealTime();

// MySQL reads it first and stumbles; PostgreSQL then reads it cleanly.
void BM_PostgresDumpAuto(benchmark::State& state) {
    read_dump(state, postgres_dump(), "auto", "postgresql");
}
BENCHMARK(BM_PostgresDumpAuto)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
