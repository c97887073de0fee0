// How fast the parser reads a schema dump: statements per second over a
// generated 5 MB MySQL dump of CREATE TABLE, ALTER TABLE, CREATE INDEX and
// CREATE VIEW statements in mariadb-dump's style.
#include "sql/parser.hpp"
#include "zc_test/schema_dump.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace zeradeza_client::sql;

void BM_ParseSchemaDump(benchmark::State& state) {
    const auto generated = zc_test::mysql_schema_dump(5 * 1024 * 1024);
    const std::string& dump = generated.sql;
    const std::size_t statements = generated.statements;
    const Dialect& mysql = dialect_of(DialectKind::MySql);
    for (auto _ : state) {
        auto parsed = parse_sql(mysql, dump);
        if (!parsed || parsed->size() != statements) {
            state.SkipWithError("the generated dump did not parse");
            break;
        }
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * dump.size()));
    state.counters["statements/s"] =
        benchmark::Counter(static_cast<double>(statements), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["statements"] = static_cast<double>(statements);
}
BENCHMARK(BM_ParseSchemaDump)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
