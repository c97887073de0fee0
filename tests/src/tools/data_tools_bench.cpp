// The data tools against their floors on the same servers in the same run:
// transfer_data of 200,000 rows from one MariaDB server to the other against
// `mariadb-dump | mariadb` of the same table, and import_csv of 200,000 rows
// against LOAD DATA LOCAL INFILE of the same text into the same table. Then
// rows of tens of kilobytes: transfer_data of 600 rows with a 66 KB LONGTEXT
// each (a page of them is twice the server's default max_allowed_packet)
// against `mariadb-dump | mariadb` of that table, each with the peak of the
// process's resident memory above what it held before the run
// (peak_rss_mb; the floor's is the two clients', which run as processes of
// their own, so it reads 0 here). Then generate_data of 250,000, 500,000
// and 1,000,000 rows into a table with a unique e-mail column against
// INSERT … SELECT of the same rows into the same empty table, so the ratio
// at each count and how both grow with the count can be read from one run.
// Last, transfer_data of 1,000,000 rows of an ordinary table out of a SQLite
// file, into a new SQLite file and into a table it creates on MariaDB, each
// beside the `sqlite3` shell reading the same rows of the same file.
#include "db/connection/broker.hpp"
#include "tools/generate/generate_data.hpp"
#include "tools/import/import_csv.hpp"
#include "tools/transfer/transfer.hpp"

#include "zc_test/async_run.hpp"
#include "zc_test/broker_setup.hpp"
#include "zc_test/shell.hpp"
#include "zc_test/test_env.hpp"

#include <benchmark/benchmark.h>
#include <mysql.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace zeradeza_client;

constexpr int ROWS = 200000;
const std::string SOURCE_DB = "dt_bench_src_" + std::to_string(::getpid());
const std::string TARGET_DB = "dt_bench_dst_" + std::to_string(::getpid());
const std::string TABLE_DDL = " (id INT PRIMARY KEY, name VARCHAR(40), amount DECIMAL(12,2), note VARCHAR(60))";

struct Fixture {
    asio::io_context io;
    std::unique_ptr<db::Broker> broker = std::make_unique<db::Broker>();
    std::optional<model::ConnConfig> source = zc_test::mariadb_record("bench-src");
    std::optional<model::ConnConfig> target = zc_test::mariadb_record("bench-dst", "ZC_ZERADEZA_PORT");
    std::optional<db::OpenConn> source_conn;
    std::optional<db::OpenConn> target_conn;
    std::string csv;
    std::string csv_path;
    // The SQLite files, once made; each round's target file replaces the
    // one before.
    std::string sqlite_source;
    std::string sqlite_target;

    Fixture() {
        if (!source || !target) return;
        source_conn = zc_test::run_on(io, zc_test::open_connection(*broker, *source));
        target_conn = zc_test::run_on(io, zc_test::open_connection(*broker, *target));
        auto errors = zc_test::run_on(
            io, zc_test::execute_each(*source_conn, {
                                                        "DROP DATABASE IF EXISTS " + SOURCE_DB,
                                                        "CREATE DATABASE " + SOURCE_DB,
                                                        "CREATE TABLE " + SOURCE_DB + ".t" + TABLE_DDL,
                                                        "CREATE TABLE " + SOURCE_DB + ".imported" + TABLE_DDL,
                                                        "INSERT INTO " + SOURCE_DB +
                                                            ".t SELECT seq, CONCAT('name-', seq), seq * 1.5, "
                                                            "IF(seq % 5 = 0, NULL, 'it''s fine') FROM " +
                                                            SOURCE_DB + ".seq_1_to_200000",
                                                    }));
        auto target_errors =
            zc_test::run_on(io, zc_test::execute_each(*target_conn, {
                                                                        "DROP DATABASE IF EXISTS " + TARGET_DB,
                                                                        "CREATE DATABASE " + TARGET_DB,
                                                                    }));
        if (!errors.empty() || !target_errors.empty()) {
            source_conn.reset();
            return;
        }
        csv = "id,name,amount,note\n";
        for (int i = 1; i <= ROWS; ++i)
            csv += std::to_string(i) + ",name-" + std::to_string(i) + "," + std::to_string(i) + ".50," +
                   (i % 5 == 0 ? "" : "\"it's, fine\"") + "\n";
        csv_path = zc_test::scratch_dir("dt-bench") + "/rows.csv";
        std::ofstream(csv_path) << csv;
    }
    ~Fixture() {
        if (source_conn) zc_test::run_on(io, db::Broker::execute(*source_conn, "DROP DATABASE IF EXISTS " + SOURCE_DB));
        if (target_conn) zc_test::run_on(io, db::Broker::execute(*target_conn, "DROP DATABASE IF EXISTS " + TARGET_DB));
        source_conn.reset();
        target_conn.reset();
        broker.reset();
        for (const auto& path : {sqlite_source, sqlite_target})
            if (!path.empty()) ::unlink(path.c_str());
    }

    void run_sql(const db::OpenConn& conn, std::string sql) { zc_test::run_on(io, db::Broker::execute(conn, sql)); }
};

Fixture& fixture() {
    static Fixture shared;
    return shared;
}

bool ready(benchmark::State& state) {
    if (fixture().source_conn) return true;
    state.SkipWithError("MariaDB test services not available");
    return false;
}

// One side of a copy: a connection and a database on it.
struct Side {
    std::string id;
    std::string database;
};

// Copies `table` of `source` into `target`, which creates it.
std::expected<tools::transfer::TransferReport, std::string> copy_table(Fixture& f, const Side& source,
                                                                       const Side& target, const std::string& table) {
    tools::transfer::TransferRequest request{.source_id = source.id,
                                             .source_db = source.database,
                                             .target_id = target.id,
                                             .target_db = target.database,
                                             .tables = {table},
                                             .create_tables = true,
                                             .truncate_target = false,
                                             .confirm_production = false};
    return zc_test::run_on(f.io, tools::transfer::transfer_data(*f.broker, request));
}

// Copies `table` of the source database into the target one, which creates it.
std::expected<tools::transfer::TransferReport, std::string> transfer_table(Fixture& f, const std::string& table) {
    return copy_table(f, {"bench-src", SOURCE_DB}, {"bench-dst", TARGET_DB}, table);
}

void BM_TransferData(benchmark::State& state) {
    if (!ready(state)) return;
    auto& f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        f.run_sql(*f.target_conn, "DROP TABLE IF EXISTS " + TARGET_DB + ".t");
        state.ResumeTiming();
        auto report = transfer_table(f, "t");
        if (!report || report->total_rows != ROWS) state.SkipWithError("transfer failed");
    }
    state.SetItemsProcessed(state.iterations() * ROWS);
}

std::string client_options(const model::ConnConfig& config) {
    return " -h127.0.0.1 -P" + std::to_string(config.port) + " -u" + config.username;
}

// The floor of a copy of `table` of `rows` rows: the server's own dump tool
// piped into its client, which recreates the table and loads it with
// extended INSERTs.
void dump_pipe(benchmark::State& state, const std::string& table, int rows) {
    auto& f = fixture();
    ::setenv("MYSQL_PWD", f.source->password.c_str(), 1);
    const auto command = "mariadb-dump --skip-ssl" + client_options(*f.source) + " " + SOURCE_DB + " " + table +
                         " | mariadb --skip-ssl" + client_options(*f.target) + " " + TARGET_DB;
    for (auto _ : state) {
        state.PauseTiming();
        f.run_sql(*f.target_conn, "DROP TABLE IF EXISTS " + TARGET_DB + "." + table);
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0) state.SkipWithError("mariadb-dump | mariadb failed");
    }
    ::unsetenv("MYSQL_PWD");
    state.SetItemsProcessed(state.iterations() * rows);
}

void BM_DumpPipe(benchmark::State& state) {
    if (!ready(state)) return;
    dump_pipe(state, "t", ROWS);
}

void BM_ImportCsv(benchmark::State& state) {
    if (!ready(state)) return;
    auto& f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        f.run_sql(*f.source_conn, "TRUNCATE TABLE " + SOURCE_DB + ".imported");
        tools::import::ImportRequest request{.id = "bench-src",
                                             .database = SOURCE_DB,
                                             .table = "imported",
                                             .csv = f.csv,
                                             .has_header = true,
                                             .confirm_production = false};
        state.ResumeTiming();
        auto result = zc_test::run_on(f.io, tools::import::import_csv(*f.broker, std::move(request)));
        if (!result || result->inserted != ROWS) state.SkipWithError("import failed");
    }
    state.SetItemsProcessed(state.iterations() * ROWS);
}

// The floor: the server reads the same file itself.
void BM_LoadDataLocalInfile(benchmark::State& state) {
    if (!ready(state)) return;
    auto& f = fixture();
    MYSQL* mysql = mysql_init(nullptr);
    unsigned protocol = MYSQL_PROTOCOL_TCP;
    my_bool local_infile = 1;
    mysql_options(mysql, MYSQL_OPT_PROTOCOL, &protocol);
    mysql_options(mysql, MYSQL_OPT_LOCAL_INFILE, &local_infile);
    if (!mysql_real_connect(mysql, "127.0.0.1", f.source->username.c_str(), f.source->password.c_str(),
                            SOURCE_DB.c_str(), f.source->port, nullptr, 0)) {
        state.SkipWithError(mysql_error(mysql));
        mysql_close(mysql);
        return;
    }
    const auto load = "LOAD DATA LOCAL INFILE '" + f.csv_path +
                      "' INTO TABLE imported FIELDS TERMINATED BY ',' OPTIONALLY ENCLOSED BY '\"' LINES TERMINATED BY "
                      "'\\n' IGNORE 1 LINES (id, name, amount, @note) SET note = NULLIF(@note, '')";
    for (auto _ : state) {
        state.PauseTiming();
        f.run_sql(*f.source_conn, "TRUNCATE TABLE " + SOURCE_DB + ".imported");
        state.ResumeTiming();
        if (mysql_query(mysql, load.c_str()) != 0 || mysql_affected_rows(mysql) != ROWS)
            state.SkipWithError(mysql_error(mysql));
    }
    mysql_close(mysql);
    state.SetItemsProcessed(state.iterations() * ROWS);
}

// The large rows live in tables of their own, built on first use.
constexpr int LARGE_ROWS = 600;
// 27 bytes a line, with a quote and a backslash that a literal doubles.
constexpr int LARGE_LINES = 2550;

bool large_ready(benchmark::State& state) {
    if (!ready(state)) return false;
    static const bool built = [] {
        auto& f = fixture();
        auto errors = zc_test::run_on(
            f.io, zc_test::execute_each(
                      *f.source_conn,
                      {"CREATE TABLE " + SOURCE_DB + ".pages (id INT PRIMARY KEY, body LONGTEXT, note VARCHAR(20))",
                       "INSERT INTO " + SOURCE_DB +
                           ".pages SELECT seq, REPEAT(CONCAT('it''s a \\\\ line of row ', seq, "
                           "'; '), " +
                           std::to_string(LARGE_LINES) + "), CONCAT('n', seq) FROM " + SOURCE_DB + ".seq_1_to_" +
                           std::to_string(LARGE_ROWS)}));
        return errors.empty();
    }();
    if (!built) state.SkipWithError("could not build the table of large rows");
    return built;
}

// Resident memory of this process in MB, now or at its peak since the last reset.
double resident_mb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::strtod(line.c_str() + std::strlen(field), nullptr) / 1024.0;
    return 0;
}

// Starts a new peak of resident memory at what the process holds now.
void reset_peak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

void BM_TransferLargeRows(benchmark::State& state) {
    if (!large_ready(state)) return;
    auto& f = fixture();
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.run_sql(*f.target_conn, "DROP TABLE IF EXISTS " + TARGET_DB + ".pages");
        reset_peak();
        const double before = resident_mb("VmRSS:");
        state.ResumeTiming();
        auto report = transfer_table(f, "pages");
        if (!report || report->total_rows != LARGE_ROWS)
            state.SkipWithError(report && !report->tables.empty() ? report->tables.front().error.value_or("").c_str()
                                                                  : "transfer failed");
        peak = std::max(peak, resident_mb("VmHWM:") - before);
    }
    state.counters["peak_rss_mb"] = peak;
    state.SetItemsProcessed(state.iterations() * LARGE_ROWS);
}

void BM_DumpPipeLargeRows(benchmark::State& state) {
    if (!large_ready(state)) return;
    dump_pipe(state, "pages", LARGE_ROWS);
    state.counters["peak_rss_mb"] = 0;
}

// Test data goes into a table a user would fill: a key, a unique e-mail,
// names, a country, a date-time, a number and a note. Its floor reads the
// same rows, made once by the tool itself, from a table of their own.
constexpr int GENERATED_ROWS = 1000000;
const std::string PEOPLE_DDL = " (id INT PRIMARY KEY, email VARCHAR(80) NOT NULL, first_name VARCHAR(40), last_name "
                               "VARCHAR(40), country CHAR(2), signed_up DATETIME, visits INT, note VARCHAR(60), "
                               "UNIQUE KEY email (email))";

// Runs `sql` on the source server; the error, or empty.
std::string run_checked(Fixture& f, std::string sql) {
    auto done = zc_test::run_on(f.io, db::Broker::execute(*f.source_conn, std::move(sql)));
    return done ? std::string() : done.error();
}

std::expected<std::uint64_t, std::string> generate_rows(Fixture& f, const std::string& table, int rows) {
    tools::generate::GenerateRequest request{.id = "bench-src",
                                             .database = SOURCE_DB,
                                             .table = table,
                                             .count = static_cast<std::uint32_t>(rows),
                                             .confirm_production = false};
    return zc_test::run_on(f.io, tools::generate::generate_data(*f.broker, std::move(request)));
}

bool people_ready(benchmark::State& state) {
    if (!ready(state)) return false;
    static const std::string failure = [] {
        auto& f = fixture();
        for (const char* table : {".people", ".people_made"})
            if (auto error = run_checked(f, "CREATE TABLE " + SOURCE_DB + table + PEOPLE_DDL); !error.empty())
                return error;
        auto made = generate_rows(f, "people_made", GENERATED_ROWS);
        if (!made) return made.error();
        return *made == GENERATED_ROWS ? std::string() : std::string("generate_data made too few rows");
    }();
    if (!failure.empty()) state.SkipWithError(failure.c_str());
    return failure.empty();
}

// Times `fill` of state.range(0) rows into `people`, emptied before each
// round; `fill` answers its error, or nothing.
void time_people_fill(benchmark::State& state, std::string (*fill)(Fixture&, int)) {
    if (!people_ready(state)) return;
    auto& f = fixture();
    const auto rows = static_cast<int>(state.range(0));
    static std::string failure;
    for (auto _ : state) {
        state.PauseTiming();
        f.run_sql(*f.source_conn, "TRUNCATE TABLE " + SOURCE_DB + ".people");
        state.ResumeTiming();
        failure = fill(f, rows);
        if (!failure.empty()) state.SkipWithError(failure.c_str());
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

void BM_GenerateData(benchmark::State& state) {
    time_people_fill(state, [](Fixture& f, int rows) {
        auto made = generate_rows(f, "people", rows);
        if (!made) return made.error();
        return *made == static_cast<std::uint64_t>(rows) ? std::string()
                                                         : "generate_data made " + std::to_string(*made) + " rows";
    });
}

// The floor: the server copies the same rows within itself.
void BM_InsertSelect(benchmark::State& state) {
    time_people_fill(state, [](Fixture& f, int rows) {
        return run_checked(f, "INSERT INTO " + SOURCE_DB + ".people SELECT * FROM " + SOURCE_DB +
                                  ".people_made WHERE id <= " + std::to_string(rows));
    });
}

// The SQLite rows: a table an application keeps, of a key, names, an
// e-mail, a count, an amount, a date-time as SQLite keeps one (a text) and
// a note that is NULL in every fifth row. It holds no blob, so the figure is
// what reading values as they are stored costs the ordinary table. Built on
// first use, in a file of its own, in the rollback journal a new file has.
constexpr int SQLITE_ROWS = 1000000;
const std::string SQLITE_DDL = "CREATE TABLE customers (id INTEGER PRIMARY KEY, name TEXT NOT NULL, email "
                               "VARCHAR(80) NOT NULL, city VARCHAR(40), visits INTEGER, balance REAL, signed_up "
                               "DATETIME, note TEXT)";
const std::string SQLITE_FILL =
    "WITH RECURSIVE seq(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM seq WHERE n < " + std::to_string(SQLITE_ROWS) +
    ") INSERT INTO customers SELECT n, 'name-' || n, 'user' || n || '@example.com', 'city-' || (n % 500), n % 1000, "
    "(n % 100000) / 100.0, datetime(1600000000 + n * 37, 'unixepoch'), CASE WHEN n % 5 = 0 THEN NULL ELSE 'it''s "
    "fine' END FROM seq";
const std::string SQLITE_FOLDER = "dt-bench-sqlite";
const Side SQLITE_SOURCE{"bench-sqlite-src", "main"};
const Side SQLITE_TARGET{"bench-sqlite-dst", "main"};

bool sqlite_ready(benchmark::State& state) {
    static const std::string failure = [] {
        auto& f = fixture();
        auto record = zc_test::sqlite_record(SQLITE_SOURCE.id, SQLITE_FOLDER, "source.db");
        f.sqlite_source = record.path;
        auto conn = zc_test::run_on(f.io, zc_test::open_connection(*f.broker, std::move(record)));
        auto errors = zc_test::run_on(f.io, zc_test::execute_each(conn, {SQLITE_DDL, SQLITE_FILL}));
        return errors.empty() ? std::string() : errors.front();
    }();
    if (!failure.empty()) state.SkipWithError(failure.c_str());
    return failure.empty();
}

// Why a copy of the SQLite rows did not copy them all; empty when it did.
std::string sqlite_copy_failure(const std::expected<tools::transfer::TransferReport, std::string>& report) {
    if (!report) return report.error();
    if (report->total_rows == SQLITE_ROWS) return {};
    if (!report->tables.empty() && report->tables.front().error) return *report->tables.front().error;
    return "transfer_data copied " + std::to_string(report->total_rows) + " rows";
}

// Times transfer_data of the SQLite rows into `target`, which `clear`
// readies (untimed) before each round.
void time_sqlite_copy(benchmark::State& state, const Side& target, void (*clear)(Fixture&)) {
    auto& f = fixture();
    static std::string failure;
    for (auto _ : state) {
        state.PauseTiming();
        clear(f);
        state.ResumeTiming();
        failure = sqlite_copy_failure(copy_table(f, SQLITE_SOURCE, target, "customers"));
        if (!failure.empty()) state.SkipWithError(failure.c_str());
    }
    state.SetItemsProcessed(state.iterations() * SQLITE_ROWS);
}

// Into a new file each round, as a user copies a table out to a file.
void BM_TransferSqliteToSqlite(benchmark::State& state) {
    if (!sqlite_ready(state)) return;
    time_sqlite_copy(state, SQLITE_TARGET, [](Fixture& f) {
        zc_test::run_on(f.io, f.broker->disconnect(SQLITE_TARGET.id));
        if (!f.sqlite_target.empty()) ::unlink(f.sqlite_target.c_str());
        auto record = zc_test::sqlite_record(SQLITE_TARGET.id, SQLITE_FOLDER, "target.db");
        f.sqlite_target = record.path;
        zc_test::run_on(f.io, zc_test::open_connection(*f.broker, std::move(record)));
    });
}

void BM_TransferSqliteToMariaDb(benchmark::State& state) {
    if (!ready(state) || !sqlite_ready(state)) return;
    time_sqlite_copy(state, {"bench-src", SOURCE_DB},
                     [](Fixture& f) { f.run_sql(*f.source_conn, "DROP TABLE IF EXISTS " + SOURCE_DB + ".customers"); });
}

// The floor: the sqlite3 shell reads the same rows of the same file and
// writes every value as text (its default list mode) to /dev/null. That is
// the read with nothing of the copy: each page of the file, each value made
// text, as the copy must do before it writes any of them. A count or a
// checksum in SQL would skip making the texts, and an INSERT dump would add
// quoting that is the tool's own cost to measure.
void BM_SqliteShellRead(benchmark::State& state) {
    if (!sqlite_ready(state)) return;
    const auto command =
        "sqlite3 " + zc_test::shell_quote(fixture().sqlite_source) + " 'SELECT * FROM customers' > /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("sqlite3 failed");
    state.SetItemsProcessed(state.iterations() * SQLITE_ROWS);
}

BENCHMARK(BM_TransferData)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DumpPipe)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ImportCsv)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoadDataLocalInfile)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TransferLargeRows)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DumpPipeLargeRows)->Unit(benchmark::kMillisecond)->Iterations(5);
// Each count's tool and floor run one after the other, so a busy spell of
// the machine falls on both.
BENCHMARK(BM_GenerateData)->Arg(250000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_InsertSelect)->Arg(250000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GenerateData)->Arg(500000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_InsertSelect)->Arg(500000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GenerateData)->Arg(GENERATED_ROWS)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_InsertSelect)->Arg(GENERATED_ROWS)->Unit(benchmark::kMillisecond)->Iterations(3);
// Each target's copy beside the read it is measured against. The copy's
// SQLite work runs on the sessions' threads and the read in a process of
// its own, so the rates are of the time on the clock. The read runs more
// rounds, so both span about as long a spell of the machine.
BENCHMARK(BM_TransferSqliteToSqlite)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SqliteShellRead)
    ->Name("BM_SqliteShellRead/beside_sqlite")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->UseRealTime();
BENCHMARK(BM_TransferSqliteToMariaDb)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SqliteShellRead)
    ->Name("BM_SqliteShellRead/beside_mariadb")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
