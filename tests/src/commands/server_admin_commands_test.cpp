// The session list, ending a session and backups through the commands: a
// real sleeping MariaDB session listed and then ended, the backup statement
// as the server received it, and the SQLite refusals.
#include "admin_command_fixture.hpp"
#include "db/connection/held_connection.hpp"
#include "zc_test/eventually.hpp"

namespace zeradeza_client::commands {
namespace {

using model::ConnConfig;
using model::Environment;
using zc_test::msg;

zc_test::Bytes kill_args(const std::string& id, const std::string& session_id) {
    return msg().arr(2).str(id).str(session_id);
}

zc_test::Bytes backup_args(const std::string& id, const std::string& path) {
    return msg().arr(2).str(id).str(path);
}

// A session of the connection kept out of its pool; null when none was had.
// (Shared, as a task's result must be default-constructible.)
asio::awaitable<std::shared_ptr<db::HeldConnection>> hold_session(std::shared_ptr<db::Broker> broker, std::string id) {
    auto get = broker->get(std::move(id));
    auto conn = co_await std::move(get);
    if (!conn) co_return nullptr;
    auto hold = db::Broker::hold(std::move(*conn));
    auto held = co_await std::move(hold);
    if (!held) co_return nullptr;
    co_return std::make_shared<db::HeldConnection>(std::move(*held));
}

asio::awaitable<std::expected<std::uint64_t, std::string>> execute_held(std::shared_ptr<db::HeldConnection> held,
                                                                        std::string sql) {
    auto execute = held->execute(std::move(sql));
    co_return co_await std::move(execute);
}

asio::awaitable<void> discard_held(std::shared_ptr<db::HeldConnection> held) {
    auto discard = db::HeldConnection::discard(std::move(*held));
    co_await std::move(discard);
}

class MariaDbSessions : public AdminCommandTest {
protected:
    void SetUp() override {
        ZC_REQUIRE_RECORD(record, mariadb("admin-sessions-3306"));
        // Ending sessions and backups ask for no confirmation, whatever the
        // connection's rails say.
        record.name = "Prod shop";
        record.environment = Environment::Prod;
        record.read_only = true;
        ASSERT_TRUE(open(record));
    }
    void TearDown() override { close(); }
};

TEST_F(MariaDbSessions, ListsAndEndsARealSleepingSession) {
    auto hold = hold_session(m_shared_broker, m_id);
    auto held = run(std::move(hold));
    ASSERT_TRUE(held) << "no session held";
    const std::string session = std::to_string(held->server_session_id());

    auto list = call_as<tools::query::ResultSet>("process_list", id_args());
    EXPECT_EQ(list.statement, "SHOW PROCESSLIST");
    EXPECT_EQ(list.kind, "read");
    const auto id_column = std::find(list.columns.begin(), list.columns.end(), "Id") - list.columns.begin();
    const auto command_column = std::find(list.columns.begin(), list.columns.end(), "Command") - list.columns.begin();
    ASSERT_LT(static_cast<std::size_t>(command_column), list.columns.size());
    const auto row = std::find_if(list.rows.begin(), list.rows.end(), [&](const model::Row& r) {
        return r.at(static_cast<std::size_t>(id_column)) == session;
    });
    ASSERT_NE(row, list.rows.end()) << "the held session is listed";
    EXPECT_EQ(row->at(static_cast<std::size_t>(command_column)), "Sleep");

    // Typed with blanks and a plus sign, as a user might.
    EXPECT_TRUE(call("kill_session", kill_args(m_id, " +" + session + " "))) << "kill_session";

    // The session is gone: its next statement fails.
    auto probe = execute_held(held, "SELECT 1");
    auto probed = run(std::move(probe));
    EXPECT_FALSE(probed) << "the killed session still answers";
    run(discard_held(held));

    // Ending it again is the server's to refuse, once the server has let the
    // killed session go, which it may finish after its socket was closed.
    const auto listed = "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + session;
    EXPECT_TRUE(zc_test::eventually([&] { return fetch(listed).rows == std::vector<model::Row>{{"0"}}; }));
    EXPECT_EQ(call_error("kill_session", kill_args(m_id, session)),
              "command failed: Server error HY000: Unknown thread id: " + session);
}

TEST_F(MariaDbSessions, RefusesABadSessionIdBeforeLookingForTheConnection) {
    for (const std::string bad : {"12a", "", "+", "9223372036854775808", " 7 x"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(call_error("kill_session", kill_args("admin-absent", bad)),
                  "command failed: Invalid session id: " + bad);
        EXPECT_EQ(call_error("kill_session", kill_args(m_id, bad)), "command failed: Invalid session id: " + bad);
    }
    EXPECT_EQ(call_error("kill_session", kill_args("admin-absent", "5")),
              "command failed: no open connection with id 'admin-absent'");
}

class ZeradEzaBackup : public AdminCommandTest {
protected:
    void SetUp() override {
        ZC_REQUIRE_RECORD(record, mariadb("admin-backup-3307", "ZC_ZERADEZA_PORT"));
        record.environment = Environment::Prod;
        record.read_only = true;
        ASSERT_TRUE(open(record));
    }
    void TearDown() override { close(); }
};

// The 3307 server has no BACKUP TO; its syntax error quotes the statement
// from TO onwards, which shows the path literal exactly as it was sent.
TEST_F(ZeradEzaBackup, SendsThePathAsOneLiteral) {
    const std::string syntax =
        "command failed: Server error 42000: You have an error in your SQL syntax; check the manual that "
        "corresponds to your MariaDB server version for the right syntax to use near ";
    EXPECT_EQ(call_error("backup_database", backup_args(m_id, "/srv/backups/db1")),
              syntax + "'TO '/srv/backups/db1'' at line 1");
    EXPECT_EQ(call_error("backup_database", backup_args(m_id, "/srv/it's\\x")),
              syntax + "'TO '/srv/it''s\\\\x'' at line 1");
    EXPECT_EQ(call_error("backup_database", backup_args(m_id, "")), syntax + "'TO ''' at line 1");
}

TEST_F(AdminCommandTest, SqliteHasNoServerToAdminister) {
    ASSERT_TRUE(open(new_sqlite_file("admin-sessions-sqlite")));
    EXPECT_EQ(call_error("process_list", id_args()),
              "command failed: Process list needs a server connection, not a SQLite file.");
    EXPECT_EQ(call_error("kill_session", kill_args(m_id, "42")),
              "command failed: Process management needs a server connection, not a SQLite file.");
    EXPECT_EQ(call_error("backup_database", backup_args(m_id, "/tmp/x")),
              "command failed: Backup needs a server connection, not a SQLite file.");
    // The session id is read first, even on SQLite.
    EXPECT_EQ(call_error("kill_session", kill_args(m_id, "x")), "command failed: Invalid session id: x");
    close();
}

} // namespace
} // namespace zeradeza_client::commands
