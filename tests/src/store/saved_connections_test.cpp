// Saved connections: rows in meta.db, passwords in the real keychain, and the
// tolerant reading of rows that other tools may have edited.
#include "keychain_fixture.hpp"

#include <sqlite3.h>

namespace zeradeza_client::store {
namespace {

using model::ConnConfig;
using model::Engine;
using model::Environment;
using testing::KeychainTest;
using testing::run;

// Runs against both stores at once: rows go to a meta.db file, passwords to the real Secret
// Service. Tests that save a password therefore take their ids from account(), because the id is
// also the keychain account.
class SavedConnectionsTest : public KeychainTest {
protected:
    std::vector<ConnConfig> list() {
        auto rows = run(m_store.list_connections());
        EXPECT_TRUE(rows) << rows.error();
        return rows.value_or(std::vector<ConnConfig>{});
    }
    // Opens its own connection to the file, as another tool would. Opening creates no tables, so
    // the store must have been used once before this is called.
    void exec(const std::string& sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(m_store.path().c_str(), &db), SQLITE_OK);
        char* message = nullptr;
        const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
        const std::string text = message ? message : "";
        sqlite3_free(message);
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK) << text;
    }

    MetaStore m_store;
};

// Fills every field with a recognisable value so that one lost on the way shows in the comparison.
// The port 65535 and the timeout 4294967295 are the largest values of 16 and 32 unsigned bits,
// which a narrower or signed conversion would spoil.
ConnConfig full_record(const std::string& id) {
    ConnConfig c;
    c.id = id;
    c.name = "Orders replica";
    c.host = "10.0.0.5";
    c.port = 65535;
    c.username = "reporter";
    c.password = "s3cret!";
    c.database = "orders";
    c.environment = Environment::Staging;
    c.read_only = true;
    c.require_tls = true;
    c.color = "#ff8800";
    c.engine = Engine::ClickHouse;
    c.path = "/tmp/x.db";
    c.ssh_enabled = true;
    c.ssh_host = "bastion";
    c.ssh_port = 2222;
    c.ssh_username = "ops";
    c.ssh_key_path = "/home/ops/.ssh/id_ed25519";
    c.statement_timeout_secs = 4294967295u;
    return c;
}

TEST_F(SavedConnectionsTest, SaveListsEveryFieldAndKeepsThePasswordInTheKeychain) {
    const ConnConfig input = full_record(account("full"));
    auto saved = run(m_store.save_connection(input));
    ASSERT_TRUE(saved) << saved.error();
    ConnConfig expected = input;
    // Both the returned and the listed record must equal the input except for the password, which
    // is readable only from the keychain.
    expected.password.clear();
    EXPECT_EQ(*saved, expected);
    const auto rows = list();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], expected);
    EXPECT_EQ(keychain_get(input.id).value_or(std::nullopt), std::optional<std::string>("s3cret!"));

    // Every enumeration name survives the row.
    for (const auto engine : {Engine::ZeradEza, Engine::MySql, Engine::MariaDb, Engine::Sqlite}) {
        for (const auto environment : {Environment::Dev, Environment::Prod}) {
            // Same id and no password, so each save rewrites the one row and leaves the keychain
            // alone. ClickHouse and Staging are missing from the loops because the first save
            // covered them.
            ConnConfig c = expected;
            c.engine = engine;
            c.environment = environment;
            ASSERT_TRUE(run(m_store.save_connection(c)));
            const auto again = list();
            ASSERT_EQ(again.size(), 1u);
            EXPECT_EQ(again[0], c);
        }
    }
}

TEST_F(SavedConnectionsTest, SavingWithoutPasswordUpdatesTheRowAndKeepsTheSecret) {
    ConnConfig c = full_record(account("keep"));
    ASSERT_TRUE(run(m_store.save_connection(c)));
    // The sort order is not part of ConnConfig, so it is set directly in the file. The value 5
    // differs from the default, which makes a lost one visible.
    exec("UPDATE connections SET sort_order = 5");
    // An empty password means "leave the stored one", not "erase it".
    c.password.clear();
    c.name = "Renamed";
    c.port = 0;
    c.read_only = false;
    auto saved = run(m_store.save_connection(c));
    ASSERT_TRUE(saved) << saved.error();
    const auto rows = list();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], c);
    EXPECT_EQ(keychain_get(c.id).value_or(std::nullopt), std::optional<std::string>("s3cret!"));
    // The update leaves the row's place in the list alone.
    exec("DELETE FROM connections WHERE sort_order <> 5");
    // Had the save deleted and inserted the row again, its sort order would have fallen back to
    // the default and the DELETE would have removed it.
    EXPECT_EQ(list().size(), 1u);
}

TEST_F(SavedConnectionsTest, ListsByNameInByteOrder) {
    // Saved in an order that differs from the expected one, so insertion order cannot pass. By
    // bytes A (0x41) precedes a (0x61), and "A" precedes the longer "Apple" that begins with it.
    for (const char* name : {"b", "apple", "A", "Apple"}) {
        ConnConfig c;
        c.id = std::string("id-") + name;
        c.name = name;
        ASSERT_TRUE(run(m_store.save_connection(c)));
    }
    std::vector<std::string> names;
    for (const auto& c : list())
        names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "Apple", "apple", "b"}));
}

TEST_F(SavedConnectionsTest, RowsEditedElsewhereReadTolerantly) {
    // Makes the store create the file and its tables, which exec() relies on.
    ASSERT_TRUE(run(m_store.list_connections()));
    struct Case {
        const char* values; // engine, environment, port, ssh_port, statement_timeout_secs
        Engine engine;
        Environment environment;
        std::uint16_t port;
        std::uint16_t ssh_port;
        std::uint32_t timeout;
    };
    // Names match by exact case, so 'mysql' and 'prod' fall back to ZeradEza and Dev. The numbers
    // follow two rules: port wraps modulo 65536, so 65537 becomes 1 and -1 becomes 65535, while
    // ssh_port and the timeout are clamped to their range, so 70000 becomes 65535, -5 becomes 0
    // and 5000000000 becomes 4294967295.
    const Case cases[] = {
        {"'ZeradEza', 'Dev', 3307, 22, 0", Engine::ZeradEza, Environment::Dev, 3307, 22, 0},
        {"'mysql', 'prod', 65537, 70000, -1", Engine::ZeradEza, Environment::Dev, 1, 65535, 0},
        {"'', '', -1, -5, 5000000000", Engine::ZeradEza, Environment::Dev, 65535, 0, 4294967295u},
        {"'MariaDb', 'Prod', 0, 0, 30", Engine::MariaDb, Environment::Prod, 0, 0, 30},
        {"'Sqlite', 'Staging', 1, 1, 1", Engine::Sqlite, Environment::Staging, 1, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.values);
        // Each case inserts the same id, which would break the primary key if the previous row
        // were still there.
        exec("DELETE FROM connections");
        exec(std::string("INSERT INTO connections (id, engine, environment, port, ssh_port, statement_timeout_secs) "
                         "VALUES ('x', ") +
             c.values + ")");
        const auto rows = list();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].engine, c.engine);
        EXPECT_EQ(rows[0].environment, c.environment);
        EXPECT_EQ(rows[0].port, c.port);
        EXPECT_EQ(rows[0].ssh_port, c.ssh_port);
        EXPECT_EQ(rows[0].statement_timeout_secs, c.timeout);
    }
}

TEST_F(SavedConnectionsTest, UnreadableRowFailsTheListingWithAClearText) {
    ASSERT_TRUE(run(m_store.list_connections()));
    // An INTEGER column in SQLite keeps text that does not look like a number as text, so the
    // insert succeeds and the trouble shows only on reading.
    exec("INSERT INTO connections (id, port) VALUES ('x', 'not a number')");
    auto rows = run(m_store.list_connections());
    // One bad row fails the whole listing instead of being dropped from it, and the error names
    // the column.
    ASSERT_FALSE(rows);
    EXPECT_NE(rows.error().find("port"), std::string::npos) << rows.error();
}

TEST_F(SavedConnectionsTest, DeleteRemovesRowAndSecretAndToleratesMissingOnes) {
    // Two records with secrets, so that a deletion reaching too far would show in the row or the
    // secret that must stay.
    ConnConfig kept = full_record(account("kept"));
    ConnConfig gone = full_record(account("gone"));
    gone.name = "Gone";
    ASSERT_TRUE(run(m_store.save_connection(kept)));
    ASSERT_TRUE(run(m_store.save_connection(gone)));

    auto deleted = run(m_store.delete_connection(gone.id));
    ASSERT_TRUE(deleted) << deleted.error();
    const auto rows = list();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, kept.id);
    // The string fallback makes a keychain error differ from the expected absence.
    EXPECT_EQ(keychain_get(gone.id).value_or("error"), std::nullopt);
    EXPECT_EQ(keychain_get(kept.id).value_or(std::nullopt), std::optional<std::string>("s3cret!"));

    // Neither a missing row nor a missing secret is an error.
    EXPECT_TRUE(run(m_store.delete_connection(gone.id)));
    // This id was in neither place at any time, unlike the one above, which was deleted a moment
    // ago.
    EXPECT_TRUE(run(m_store.delete_connection(account("never-saved"))));
}

} // namespace
} // namespace zeradeza_client::store
