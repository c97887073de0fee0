// How fast the parser reads a schema dump: statements per second over a
// generated 5 MB MySQL dump of CREATE TABLE, ALTER TABLE, CREATE INDEX and
// CREATE VIEW statements in mariadb-dump's style.
#include "sql/parser.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <string>

namespace {

using namespace zeradeza_client::sql;

std::string generate_dump(std::size_t target_bytes, std::size_t& statements) {
    static const char* const TYPES[] = {"int(11) NOT NULL",
                                        "bigint(20) unsigned DEFAULT NULL",
                                        "varchar(255) COLLATE utf8mb4_unicode_ci DEFAULT NULL",
                                        "decimal(12,4) NOT NULL DEFAULT 0.0000",
                                        "datetime NOT NULL DEFAULT current_timestamp() ON UPDATE current_timestamp()",
                                        "enum('new','open','closed') NOT NULL DEFAULT 'new'",
                                        "text DEFAULT NULL COMMENT 'free text'",
                                        "tinyint(1) NOT NULL DEFAULT 0"};
    std::string dump = "-- generated schema dump\n/*!40101 SET NAMES utf8mb4 */;\n\n";
    statements = 0;
    for (std::size_t t = 0; dump.size() < target_bytes; ++t) {
        dump += fmt::format("DROP TABLE IF EXISTS `table_{}`;\n", t);
        dump += fmt::format("CREATE TABLE `table_{}` (\n  `id` int(11) NOT NULL AUTO_INCREMENT,\n", t);
        for (std::size_t c = 0; c < 14; ++c)
            dump += fmt::format("  `col_{}` {},\n", c, TYPES[(t + c) % 8]);
        if (t > 0) dump += fmt::format("  `parent_id` int(11) DEFAULT NULL,\n");
        dump +=
            "  PRIMARY KEY (`id`),\n  UNIQUE KEY `uq_col_1` (`col_1`),\n  KEY `ix_col_2_col_3` (`col_2`,`col_3`(20))";
        if (t > 0) {
            dump += fmt::format(",\n  CONSTRAINT `fk_{0}` FOREIGN KEY (`parent_id`) REFERENCES `table_{1}` (`id`) "
                                "ON DELETE CASCADE",
                                t, t - 1);
        }
        dump += "\n) ENGINE=InnoDB AUTO_INCREMENT=1 DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;\n";
        dump += fmt::format("CREATE INDEX `ix_{0}_col_4` ON `table_{0}` (`col_4`);\n", t);
        dump += fmt::format("ALTER TABLE `table_{0}` ADD COLUMN `extra` varchar(32) DEFAULT 'x', "
                            "ADD CONSTRAINT `chk_{0}` CHECK (`col_0` >= 0);\n",
                            t);
        dump += fmt::format("CREATE VIEW `view_{0}` AS SELECT `id`, `col_1` AS `c`, COUNT(*) AS `n` FROM `table_{0}` "
                            "WHERE `col_0` > 10 AND `col_2` IN (1, 2, 3) GROUP BY `id`, `col_1`;\n\n",
                            t);
        statements += 5;
    }
    return dump;
}

void BM_ParseSchemaDump(benchmark::State& state) {
    std::size_t statements = 0;
    const std::string dump = generate_dump(5 * 1024 * 1024, statements);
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
