// Opening, testing and closing connections on the real engines.
#include "zc_test/broker_fixture.hpp"
#include "zc_test/eventually.hpp"
#include "zc_test/ssh_service.hpp"

#include "zc_test/shell.hpp"
#include "zc_test/sqlite_lock_holder.hpp"

#include "db/catalog/server_info_reader.hpp"
#include "db/engine/sqlite/session.hpp"
#include "operations/connection_ops.hpp"
#include "support/child_process.hpp"

#include <asio/experimental/awaitable_operators.hpp>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace zeradeza_client::operations {

using db::BrokerTest;

namespace {

using db::catalog::ServerInfo;
using InfoOutcome = std::expected<ServerInfo, std::string>;

asio::awaitable<InfoOutcome> connect_then_describe(db::Broker& broker, model::ConnConfig record) {
    co_return co_await connect_and_describe(broker, std::move(record));
}

asio::awaitable<bool> is_open(db::Broker& broker, std::string id) {
    auto conn = co_await broker.get(std::move(id));
    co_return conn.has_value();
}

asio::awaitable<std::expected<void, std::string>> connect_only(db::Broker& broker, model::ConnConfig record) {
    co_return co_await broker.connect(std::move(record));
}

asio::awaitable<void> disconnect(db::Broker& broker, std::string id) {
    co_await broker.disconnect(std::move(id));
}

asio::awaitable<std::expected<model::QueryRows, std::string>> query_on(db::Broker& broker, std::string id,
                                                                       std::string sql) {
    auto conn = co_await broker.get(std::move(id));
    if (!conn) co_return std::unexpected(conn.error());
    co_return co_await db::Broker::query(std::move(*conn), std::move(sql));
}

std::string make_sqlite_file(const std::string& name) {
    auto path = zc_test::scratch_dir("broker-sqlite") + "/" + name;
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE t(x INTEGER); INSERT INTO t VALUES (1), (2);", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return path;
}

TEST_F(BrokerTest, GetOfAnUnknownIdNamesIt) {
    auto conn = run([](db::Broker& broker) -> asio::awaitable<std::expected<db::OpenConn, std::string>> {
        co_return co_await broker.get("nowhere");
    }(*m_broker));
    ASSERT_FALSE(conn);
    EXPECT_EQ(conn.error(), "no open connection with id 'nowhere'");
}

TEST_F(BrokerTest, WrongPasswordFailsAndLeavesTheOpenEntry) {
    ZC_REQUIRE_RECORD(record, mariadb("broker-wrong"));
    ASSERT_TRUE(run(connect_only(*m_broker, record)));
    auto bad = record;
    bad.password = "not-the-password";
    auto failed = run(connect_only(*m_broker, bad));
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().find("1045"), std::string::npos) << failed.error();
    // The entry that was open before keeps working.
    auto rows = run(query_on(*m_broker, "broker-wrong", "SELECT 7"));
    ASSERT_TRUE(rows) << rows.error();
    EXPECT_EQ(rows->rows.at(0).at(0), "7");
}

struct MySqlCase {
    const char* name;
    const char* port_key;
    bool tls_user;
    bool require_tls;
};

class BrokerMySqlConnect : public db::BrokerTest, public ::testing::WithParamInterface<MySqlCase> {};

TEST_P(BrokerMySqlConnect, ConnectsDescribesAndDisconnects) {
    const auto& param = GetParam();
    ZC_REQUIRE_RECORD(record, mariadb("broker-mysql", param.port_key));
    if (param.tls_user) {
        ZC_REQUIRE_ENV(tls_user, "ZC_MARIADB_TLS_USER");
        record.username = tls_user;
    }
    record.require_tls = param.require_tls;
    record.database = "mysql";
    auto info = run(connect_then_describe(*m_broker, record));
    ASSERT_TRUE(info) << info.error();
    EXPECT_FALSE(info->version.empty());
    EXPECT_EQ(info->current_database, "mysql");
    EXPECT_TRUE(info->local);
    // Both servers offer TLS, so a preferred connection is encrypted too.
    EXPECT_TRUE(info->encrypted);
    EXPECT_TRUE(run(is_open(*m_broker, "broker-mysql")));
    run(disconnect(*m_broker, "broker-mysql"));
    EXPECT_FALSE(run(is_open(*m_broker, "broker-mysql")));
}

INSTANTIATE_TEST_SUITE_P(Engines, BrokerMySqlConnect,
                         ::testing::Values(MySqlCase{"MariaDbPreferred", "ZC_MARIADB_PORT", false, false},
                                           MySqlCase{"ZeradEzaPreferred", "ZC_ZERADEZA_PORT", false, false},
                                           MySqlCase{"MariaDbTlsUserRequired", "ZC_MARIADB_PORT", true, true},
                                           MySqlCase{"ZeradEzaTlsUserPreferred", "ZC_ZERADEZA_PORT", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BrokerTest, ReadOnlyMySqlSessionsRefuseWritesTheServerSees) {
    ZC_REQUIRE_RECORD(record, mariadb("broker-ro"));
    record.read_only = true;
    ASSERT_TRUE(run(connect_only(*m_broker, record)));
    auto outcome = run([](db::Broker& broker) -> asio::awaitable<std::expected<std::uint64_t, std::string>> {
        auto conn = co_await broker.get("broker-ro");
        // A temporary table is allowed in a read-only transaction; a real one is not.
        co_return co_await db::Broker::execute(std::move(*conn), "CREATE TABLE test.broker_ro_t (x INT)");
    }(*m_broker));
    ASSERT_FALSE(outcome);
    EXPECT_NE(outcome.error().find("READ ONLY"), std::string::npos) << outcome.error();
}

TEST_F(BrokerTest, SqlitePathRules) {
    auto file = make_sqlite_file("rules.db");
    struct Case {
        const char* name;
        std::string path;
        bool ssh;
        std::optional<std::string> error_part;
    };
    const Case cases[] = {
        {"blank", "   ", false, "Choose a SQLite database file."},
        {"empty", "", false, "Choose a SQLite database file."},
        {"missing file is not created", file + ".missing", false, std::string("")},
        // SSH settings mean nothing for a local file.
        {"ssh ignored", file, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model::ConnConfig record;
        record.id = "broker-sqlite";
        record.engine = model::Engine::Sqlite;
        record.path = c.path;
        record.ssh_enabled = c.ssh;
        record.ssh_host = "203.0.113.1";
        auto info = run(connect_then_describe(*m_broker, record));
        if (c.error_part) {
            ASSERT_FALSE(info);
            if (!c.error_part->empty()) {
                EXPECT_EQ(info.error(), *c.error_part);
            }
        } else {
            ASSERT_TRUE(info) << info.error();
            EXPECT_EQ(info->version.rfind("SQLite ", 0), 0u);
            EXPECT_EQ(info->current_database, "rules.db");
            EXPECT_TRUE(info->local);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(file + ".missing"));
}

// The names in `folder`, to see that a refused connect made nothing there.
std::vector<std::string> folder_names(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs the test in `folder` as the working folder, where SQLite resolves a
// relative name, and goes back when it ends.
class WorkingFolder {
public:
    explicit WorkingFolder(const std::filesystem::path& folder) : m_before(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~WorkingFolder() { std::filesystem::current_path(m_before); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    std::filesystem::path m_before;
};

// Names that SQLite would open as something other than an existing database
// file: each pooled session's own empty database in memory, a URI that asks
// for one, or for a new file. Connecting and testing refuse them, and
// nothing is made in the working folder or in the folder the name points at.
TEST_F(BrokerTest, SqliteNamesOfNoDatabaseFileAreRefused) {
    const std::filesystem::path folder = zc_test::scratch_dir("broker-sqlite-names");
    const std::filesystem::path working = zc_test::scratch_dir("broker-sqlite-working");
    const auto existing = make_sqlite_file("named.db");
    const std::string memory = "\":memory:\" is SQLite's name for a database held in memory, not a file: each "
                               "session of the connection would hold an empty database of its own, and what one "
                               "wrote the others would not see. Choose a SQLite database file.";
    const auto uri = [](const std::string& name) {
        return "SQLite reads a name that begins with \"file:\" as a URI, which may ask for a database held in memory "
               "or open a file in another way, so \"" +
               name +
               "\" names no database file. Choose the database file by its path (one whose name begins with "
               "\"file:\" as ./file:\u2026).";
    };
    const std::string missing = "Server error 14: unable to open database file";
    struct Case {
        const char* name;
        std::string path;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"memory", ":memory:", memory},
        {"memory URI", "file::memory:", uri("file::memory:")},
        {"shared memory URI", "file::memory:?cache=shared", uri("file::memory:?cache=shared")},
        {"URI in memory mode", "file:" + (folder / "kept.db").string() + "?mode=memory",
         uri("file:" + (folder / "kept.db").string() + "?mode=memory")},
        {"URI asking to create", "file:" + (folder / "made.db").string() + "?mode=rwc",
         uri("file:" + (folder / "made.db").string() + "?mode=rwc")},
        {"relative URI", "file:made.db", uri("file:made.db")},
        // A URI is refused even where it names a database file.
        {"URI of an existing file", "file:" + existing, uri("file:" + existing)},
        {"empty", "", "Choose a SQLite database file."},
        // Not a URI here: SQLite compares "file:" byte for byte.
        {"upper-case prefix", "FILE::memory:", missing},
        {"missing file", (folder / "missing.db").string(), missing},
        {"folder", folder.string(), missing},
    };
    WorkingFolder in(working);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model::ConnConfig record;
        record.id = "broker-sqlite-name";
        record.engine = model::Engine::Sqlite;
        record.path = c.path;
        auto connected = run(connect_then_describe(*m_broker, record));
        ASSERT_FALSE(connected);
        EXPECT_EQ(connected.error(), c.error);
        EXPECT_FALSE(run(is_open(*m_broker, record.id)));
        auto tested = run(test_connection(*m_broker, record));
        ASSERT_FALSE(tested);
        EXPECT_EQ(tested.error(), c.error);
        EXPECT_FALSE(run(is_open(*m_broker, "__probe__:" + record.id)));
    }
    EXPECT_EQ(folder_names(folder), std::vector<std::string>{});
    EXPECT_EQ(folder_names(working), std::vector<std::string>{});
    EXPECT_EQ(folder_names(std::filesystem::path(existing).parent_path()), std::vector<std::string>{"named.db"});
}

// Connecting reads no page of the file, so another program's EXCLUSIVE lock
// does not hold it up: it answers before a statement's one wait for the
// lock would have ended. A read of the file then waits once and fails as
// SQLite fails a busy file, and reads again once the lock is gone.
TEST_F(BrokerTest, SqliteConnectsWhileAnotherProgramHoldsTheFile) {
    using Clock = std::chrono::steady_clock;
    model::ConnConfig record;
    record.id = "broker-sqlite-locked";
    record.engine = model::Engine::Sqlite;
    record.path = make_sqlite_file("locked.db");
    zc_test::LockHolder holder(record.path);
    ASSERT_EQ(holder.report(), "holding the lock");

    const auto connecting = Clock::now();
    auto info = run(connect_then_describe(*m_broker, record));
    const auto connected = Clock::now() - connecting;
    ASSERT_TRUE(info) << info.error();
    EXPECT_EQ(info->version, std::string("SQLite ") + sqlite3_libversion());
    EXPECT_LT(connected, db::sqlite::BUSY_TIMEOUT);

    // One read that SQLite refuses as it prepares it (the schema), one as it
    // runs it (a pragma that needs no schema).
    for (const std::string sql : {"SELECT count(*) FROM t", "PRAGMA user_version"}) {
        SCOPED_TRACE(sql);
        const auto reading = Clock::now();
        auto rows = run(query_on(*m_broker, record.id, sql));
        const auto read = Clock::now() - reading;
        ASSERT_FALSE(rows);
        EXPECT_EQ(rows.error(), "Server error 5: database is locked");
        EXPECT_LT(read, 2 * db::sqlite::BUSY_TIMEOUT);
    }

    EXPECT_EQ(holder.release(), 0);
    auto rows = run(query_on(*m_broker, record.id, "SELECT count(*) FROM t"));
    ASSERT_TRUE(rows) << rows.error();
    EXPECT_EQ(rows->rows, std::vector<model::Row>{{"2"}});
    run(disconnect(*m_broker, record.id));
}

// Each file of `folder` by its name, size and SHA-256.
std::vector<std::string> folder_state(const std::filesystem::path& folder) {
    std::vector<std::string> state;
    for (const auto& name : folder_names(folder)) {
        const auto path = folder / name;
        const auto sum = zc_test::shell("sha256sum < " + zc_test::shell_quote(path.string()));
        state.push_back(name + " " + std::to_string(std::filesystem::file_size(path)) + " " + sum.out.substr(0, 64));
    }
    return state;
}

// A file as an application leaves it when it dies mid-write (python3 ends
// with os._exit), argv[2] telling how: "journal" in a transaction that has
// spilled pages into the file, so that its rollback journal is hot and the
// first read rolls it back; "wal" in WAL mode after its last commit, with its
// log kept, so that the first read recovers the log into new shared memory.
constexpr std::string_view CRASHED_WRITER = R"PY(
import os, sqlite3, sys
path, mode = sys.argv[1:3]
db = sqlite3.connect(path, isolation_level=None)
if mode == "wal":
    db.execute("PRAGMA journal_mode = WAL")
db.execute("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)")
db.execute("INSERT INTO t VALUES (1, 'kept')")
if mode == "wal":
    db.execute("INSERT INTO t VALUES (2, 'in the log')")
    os._exit(1)
db.execute("PRAGMA cache_size = 1")
db.execute("BEGIN")
for i in range(2, 1000):
    db.execute("INSERT INTO t VALUES (?, ?)", (i, "x" * 500))
os._exit(1)
)PY";

// Connecting, as the connect command does with its read of the version,
// leaves a file that a crashed application left behind as it was, on a
// read-write and on a read-only record: a hot journal is not rolled back,
// no shared memory is made for a log. The first read, by the sqlite3
// program, then changes the folder, as the application's next start would.
TEST_F(BrokerTest, SqliteConnectLeavesACrashedWritersFileAsItWas) {
    struct Case {
        const char* name;
        const char* mode;
        bool read_only;
        // The files the crash leaves, and the rows the sqlite3 program then reads.
        std::vector<std::string> left;
        const char* rows;
    };
    const Case cases[] = {
        {"hot journal", "journal", false, {"app.db", "app.db-journal"}, "1"},
        {"hot journal, read-only", "journal", true, {"app.db", "app.db-journal"}, "1"},
        {"log without shared memory", "wal", false, {"app.db", "app.db-wal"}, "2"},
        {"log without shared memory, read-only", "wal", true, {"app.db", "app.db-wal"}, "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path folder = zc_test::scratch_dir("broker-sqlite-crashed");
        const auto path = (folder / "app.db").string();
        const auto crashed = zc_test::shell("python3 -c " + zc_test::shell_quote(std::string(CRASHED_WRITER)) + " " +
                                            zc_test::shell_quote(path) + " " + c.mode + " 2>&1");
        ASSERT_EQ(crashed.status, 1) << crashed.out;
        std::filesystem::remove(path + "-shm");
        ASSERT_EQ(folder_names(folder), c.left);
        const auto before = folder_state(folder);

        model::ConnConfig record;
        record.id = "broker-sqlite-crashed";
        record.engine = model::Engine::Sqlite;
        record.path = path;
        record.read_only = c.read_only;
        auto info = run(connect_then_describe(*m_broker, record));
        ASSERT_TRUE(info) << info.error();
        EXPECT_EQ(folder_state(folder), before);
        run(disconnect(*m_broker, record.id));
        EXPECT_EQ(folder_state(folder), before);

        const auto read =
            zc_test::shell("sqlite3 -batch " + zc_test::shell_quote(path) + " 'SELECT count(*) FROM t' 2>&1");
        EXPECT_EQ(read.out, std::string(c.rows) + "\n");
        EXPECT_EQ(folder_names(folder), std::vector<std::string>{"app.db"});
    }
}

TEST_F(BrokerTest, ReadOnlySqliteRefusesWrites) {
    model::ConnConfig record;
    record.id = "broker-sqlite-ro";
    record.engine = model::Engine::Sqlite;
    record.path = make_sqlite_file("ro.db");
    record.read_only = true;
    ASSERT_TRUE(run(connect_only(*m_broker, record)));
    auto rows = run(query_on(*m_broker, record.id, "SELECT count(*) FROM t"));
    ASSERT_TRUE(rows) << rows.error();
    EXPECT_EQ(rows->rows.at(0).at(0), "2");
    auto write = run([](db::Broker& broker) -> asio::awaitable<std::expected<std::uint64_t, std::string>> {
        auto conn = co_await broker.get("broker-sqlite-ro");
        co_return co_await db::Broker::execute(std::move(*conn), "INSERT INTO t VALUES (3)");
    }(*m_broker));
    ASSERT_FALSE(write);
    EXPECT_NE(write.error().find("readonly"), std::string::npos) << write.error();
}

TEST_F(BrokerTest, ClickHouseConnectsAndReportsItsVersion) {
    ZC_REQUIRE_RECORD(record, clickhouse("broker-ch"));
    record.database = "system";
    auto info = run(connect_then_describe(*m_broker, record));
    ASSERT_TRUE(info) << info.error();
    EXPECT_EQ(info->version.rfind("ClickHouse 18.", 0), 0u) << info->version;
    EXPECT_EQ(info->current_database, "system");
    EXPECT_FALSE(info->encrypted);

    auto bad = record;
    bad.id = "broker-ch-bad";
    bad.password = "wrong";
    auto failed = run(connect_only(*m_broker, bad));
    ASSERT_FALSE(failed);
    EXPECT_FALSE(run(is_open(*m_broker, "broker-ch-bad")));
}

TEST_F(BrokerTest, TestConnectionLeavesTheRealEntryAndNoProbe) {
    ZC_REQUIRE_RECORD(record, mariadb("broker-probe"));
    ASSERT_TRUE(run(connect_only(*m_broker, record)));
    // Two tests of the same record at once must not close each other's pool.
    auto both = run([](db::Broker& broker, model::ConnConfig record) -> asio::awaitable<std::pair<bool, bool>> {
        using namespace asio::experimental::awaitable_operators;
        auto first = test_connection(broker, record);
        auto second = test_connection(broker, record);
        auto [a, b] = co_await (std::move(first) && std::move(second));
        co_return std::pair{a.has_value(), b.has_value()};
    }(*m_broker, record));
    EXPECT_TRUE(both.first);
    EXPECT_TRUE(both.second);
    auto rows = run(query_on(*m_broker, "broker-probe", "SELECT 1"));
    EXPECT_TRUE(rows);

    auto bad = record;
    bad.password = "wrong";
    auto failed = run(test_connection(*m_broker, bad));
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().find("1045"), std::string::npos);
    EXPECT_TRUE(run(is_open(*m_broker, "broker-probe")));
}

TEST_F(BrokerTest, ReplacedEntryKeepsServingItsCopy) {
    ZC_REQUIRE_RECORD(record, mariadb("broker-replace"));
    ASSERT_TRUE(run(connect_only(*m_broker, record)));
    auto old_copy = run([](db::Broker& broker) -> asio::awaitable<std::expected<db::OpenConn, std::string>> {
        co_return co_await broker.get("broker-replace");
    }(*m_broker));
    ASSERT_TRUE(old_copy);
    ASSERT_TRUE(run(connect_only(*m_broker, record)));
    auto rows = run(db::Broker::query(*old_copy, "SELECT 5"));
    ASSERT_TRUE(rows) << rows.error();
    EXPECT_EQ(rows->rows.at(0).at(0), "5");
    // After a disconnect the copy's pool hands out no new session.
    run(disconnect(*m_broker, "broker-replace"));
    auto copy = run([](db::Broker& broker) -> asio::awaitable<std::expected<db::OpenConn, std::string>> {
        co_return co_await broker.get("broker-replace");
    }(*m_broker));
    EXPECT_FALSE(copy);
}

// Puts `dir` first on PATH for the life of the object.
class PathFirst {
public:
    explicit PathFirst(const std::string& dir) : m_saved(getenv("PATH") ? getenv("PATH") : "") {
        setenv("PATH", (dir + ":" + m_saved).c_str(), 1);
    }
    ~PathFirst() { setenv("PATH", m_saved.c_str(), 1); }

private:
    std::string m_saved;
};

class BrokerTunnel : public db::BrokerTest {
protected:
    void SetUp() override {
        zc_test::require_ssh_service(m_ssh);
        if (IsSkipped() || HasFatalFailure()) return;
        m_path.emplace(m_ssh.wrapper_dir("broker-ssh-wrapper"));
    }

    void tunnel(model::ConnConfig& record) const { m_ssh.tunnel(record); }

    zc_test::SshService m_ssh;
    std::optional<PathFirst> m_path;
};

TEST_F(BrokerTunnel, MariaDbAndClickHouseThroughTheTunnel) {
    ZC_REQUIRE_RECORD(maria, mariadb("broker-ssh-maria"));
    ZC_REQUIRE_RECORD(ch, clickhouse("broker-ssh-ch"));
    for (auto* record : {&maria, &ch}) {
        SCOPED_TRACE(record->id);
        tunnel(*record);
        auto info = run(connect_then_describe(*m_broker, *record));
        ASSERT_TRUE(info) << info.error();
        EXPECT_FALSE(info->version.empty());
        auto conn =
            run([](db::Broker& broker, std::string id) -> asio::awaitable<std::expected<db::OpenConn, std::string>> {
                co_return co_await broker.get(std::move(id));
            }(*m_broker, record->id));
        ASSERT_TRUE(conn);
        ASSERT_TRUE(conn->tunnel);
        pid_t pid = conn->tunnel->child->pid();
        conn.value() = db::OpenConn{};
        run(disconnect(*m_broker, record->id));
        // The last holder is gone, so ssh is killed (and reaped in the background).
        EXPECT_TRUE(zc_test::eventually([pid] { return ::kill(pid, 0) != 0; }));
    }
}

TEST_F(BrokerTunnel, DatabaseNotAnsweringThroughTheTunnelNamesTheTunnel) {
    ZC_REQUIRE_RECORD(record, mariadb("broker-ssh-dead"));
    tunnel(record);
    // Nothing listens on port 1 behind the tunnel.
    record.port = 1;
    auto failed = run(connect_only(*m_broker, record), std::chrono::seconds(120));
    ASSERT_FALSE(failed);
    EXPECT_EQ(
        failed.error().rfind("The SSH tunnel is up, but the database did not answer through it (127.0.0.1:1 via ", 0),
        0u)
        << failed.error();
    // ssh hangs up on the client: the text says so, without a system error
    // number that would not describe it.
    EXPECT_TRUE(failed.error().ends_with("): Network error: Lost connection to server at 'handshake: reading initial "
                                         "communication packet' \u2014 check host, port and firewall."))
        << failed.error();
}

} // namespace
} // namespace zeradeza_client::operations
