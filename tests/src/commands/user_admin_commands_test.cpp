// The account commands against the real servers: MariaDB (3306) for the
// MariaDB statements, the 3307 server for the ZeradEZA statements with their
// backtick accounts, and SQLite, which has no accounts.
#include "admin_command_fixture.hpp"
#include "tools/admin/user_admin.hpp"

#include <algorithm>

namespace zeradeza_client::commands {
namespace {

using model::ConnConfig;
using model::Engine;
using model::Environment;
using tools::admin::Role;
using tools::admin::UserAccount;
using zc_test::Bytes;
using zc_test::msg;
using Strings = std::vector<std::string>;

// The array length must equal the number of values appended after it: 6 here, 4 for drop_args and
// 5 for role_args. The values are positional, so their order is part of what each command expects.
Bytes create_args(const std::string& id, const std::string& user, const std::string& host, const std::string& password,
                  std::string_view role, bool confirm) {
    return msg().arr(6).str(id).str(user).str(host).str(password).str(role).boolean(confirm);
}

Bytes drop_args(const std::string& id, const std::string& user, const std::string& host, bool confirm) {
    return msg().arr(4).str(id).str(user).str(host).boolean(confirm);
}

Bytes role_args(const std::string& id, const std::string& user, const std::string& host, std::string_view role,
                bool confirm) {
    return msg().arr(5).str(id).str(user).str(host).str(role).boolean(confirm);
}

// Keeps a list of the accounts a test names and drops them on the test's own connection. Tests
// that need no account server use this class directly and open a SQLite file, or nothing at all.
class UserAdminTest : public AdminCommandTest {
protected:
    // Runs after failed assertions too. The drops go first because they need the connection that
    // close() ends. IF EXISTS covers names a test never created or has already dropped.
    void TearDown() override {
        std::vector<std::string> drops;
        for (const auto& [user, host] : m_accounts)
            drops.push_back(
                fmt::format("DROP USER IF EXISTS {}",
                            tools::admin::account_name(db::Quoting::default_mode(Engine::MariaDb), user, host)));
        // Without a connection id there is nowhere to send the drops. In the SQLite test the list
        // itself is empty, since that test uses the plain name "app" and records no account.
        if (!m_id.empty()) execute(drops);
        close();
    }

    // An account this test makes; dropped again at the end whatever happens.
    std::string account(const std::string& suffix, const std::string& host = "%") {
        // The pair is recorded before the caller creates anything, so a create that fails halfway
        // is still cleaned up. The host must match the one sent to create_user, because the drop
        // names user and host together.
        m_accounts.emplace_back(account_prefix() + suffix, host);
        return m_accounts.back().first;
    }

    // SHOW GRANTS of the account, one line per grant; empty when it does not exist.
    Strings grants(const std::string& user, const std::string& host = "%") {
        // The name is quoted for MariaDB on the 3307 server as well: this statement is the test's
        // own, not one of the commands under test.
        auto rows = run(fetch_rows(
            m_shared_broker, m_id,
            "SHOW GRANTS FOR " + tools::admin::account_name(db::Quoting::default_mode(Engine::MariaDb), user, host)));
        Strings out;
        if (!rows) return out;
        for (const auto& row : rows->rows) {
            // A row such as GRANT SELECT ON *.* TO `u`@`%` IDENTIFIED BY PASSWORD '...' is cut
            // right after the host, so anything that follows the hash goes too.
            std::string grant = row.at(0).value_or("");
            // The password hash says nothing about the tier.
            if (auto at = grant.find(" IDENTIFIED BY"); at != std::string::npos) grant.resize(at);
            out.push_back(grant);
        }
        return out;
    }

    // The listed accounts of this test process.
    std::vector<UserAccount> listed(const std::string& id) {
        // The server can hold other accounts, so only names with this process's prefix are kept.
        // copy_if preserves the order of the reply, which lets the tests check the sorting.
        auto all = call_as<std::vector<UserAccount>>("list_users", msg().arr(1).str(id));
        std::vector<UserAccount> mine;
        std::copy_if(all.begin(), all.end(), std::back_inserter(mine),
                     [](const UserAccount& a) { return a.user.starts_with(account_prefix()); });
        return mine;
    }

    std::vector<std::pair<std::string, std::string>> m_accounts;
};

class MariaDbUserAdmin : public UserAdminTest {
protected:
    // A fatal failure here keeps the test body from running, while TearDown still runs. The kept
    // record is the base for further connections to the same server under another id.
    void SetUp() override {
        ZC_REQUIRE_RECORD(record, mariadb("admin-users-3306"));
        ASSERT_TRUE(open(record));
        m_record = record;
    }
    ConnConfig m_record;
};

TEST_F(MariaDbUserAdmin, CreatesEachTierListsItAndMovesIt) {
    const std::string reader = account("r");
    const std::string writer = account("w");
    const std::string admin = account("a");
    // Quotes and backslashes in names and passwords reach the server as data.
    const std::string odd = account("o'b\\q");
    const std::string password = "pa'ss\\word";

    ASSERT_TRUE(call("create_user", create_args(m_id, reader, "", password, "Read", false)));
    // The writer names '%' outright and the other accounts leave the host empty; both end up as
    // '%' accounts, as the grants below show.
    ASSERT_TRUE(call("create_user", create_args(m_id, writer, "%", password, "Write", false)));
    ASSERT_TRUE(call("create_user", create_args(m_id, admin, "", password, "Admin", false)));
    ASSERT_TRUE(call("create_user", create_args(m_id, odd, "", password, "Read", false)));

    EXPECT_EQ(grants(reader), Strings{fmt::format("GRANT SELECT ON *.* TO `{}`@`%`", reader)});
    EXPECT_EQ(grants(writer), Strings{fmt::format("GRANT SELECT, INSERT, UPDATE, DELETE ON *.* TO `{}`@`%`", writer)});
    EXPECT_EQ(grants(admin), Strings{fmt::format("GRANT ALL PRIVILEGES ON *.* TO `{}`@`%`", admin)});

    // Ordered by user, then host, as the server sorts them.
    EXPECT_EQ(
        listed(m_id),
        (std::vector<UserAccount>{
            {admin, "%", Role::Admin}, {odd, "%", Role::Read}, {reader, "%", Role::Read}, {writer, "%", Role::Write}}));

    // The password was stored as sent: the new account can log in with it.
    ConnConfig as_odd = m_record;
    as_odd.id = "admin-users-as-odd";
    as_odd.username = odd;
    as_odd.password = password;
    auto login = m_broker->connect(as_odd);
    auto logged_in = run(std::move(login));
    EXPECT_TRUE(logged_in) << logged_in.error();
    auto logout = m_broker->disconnect(as_odd.id);
    run(std::move(logout));

    // Down from Admin revokes first; up from Read adds the writing privileges.
    ASSERT_TRUE(call("set_user_role", role_args(m_id, admin, "%", "Read", false)));
    ASSERT_TRUE(call("set_user_role", role_args(m_id, reader, "%", "Write", false)));
    ASSERT_TRUE(call("set_user_role", role_args(m_id, writer, "%", "Admin", false)));
    // SELECT alone proves that ALL PRIVILEGES was taken away; merely granting SELECT to an admin
    // would leave the old line unchanged.
    EXPECT_EQ(grants(admin), Strings{fmt::format("GRANT SELECT ON *.* TO `{}`@`%`", admin)});
    EXPECT_EQ(
        listed(m_id),
        (std::vector<UserAccount>{
            {admin, "%", Role::Read}, {odd, "%", Role::Read}, {reader, "%", Role::Write}, {writer, "%", Role::Admin}}));
}

TEST_F(MariaDbUserAdmin, DropsTheAccountOfTheHostAsSent) {
    // Recorded for localhost, so TearDown drops the right account if the test stops early; after a
    // full run its IF EXISTS finds nothing.
    const std::string user = account("d", "localhost");
    ASSERT_TRUE(call("create_user", create_args(m_id, user, "localhost", "pw", "Read", false)));
    EXPECT_EQ(listed(m_id), (std::vector<UserAccount>{{user, "localhost", Role::Read}}));

    // The host is not widened or replaced: '%' names another account.
    EXPECT_EQ(call_error("drop_user", drop_args(m_id, user, "%", false)),
              fmt::format("command failed: Server error HY000: Operation DROP USER failed for '{}'@'%'", user));
    EXPECT_EQ(listed(m_id).size(), 1u);

    EXPECT_TRUE(call("drop_user", drop_args(m_id, user, "localhost", false)));
    EXPECT_TRUE(listed(m_id).empty());
}

TEST_F(MariaDbUserAdmin, ServerErrorsPassUnchanged) {
    const std::string user = account("dup");
    ASSERT_TRUE(call("create_user", create_args(m_id, user, "", "pw", "Write", false)));
    // The second create asks for a different tier on purpose: had its grant still been sent after
    // the failed CREATE USER, the listed role would no longer be Write.
    EXPECT_EQ(call_error("create_user", create_args(m_id, user, "", "pw", "Admin", false)),
              fmt::format("command failed: Server error HY000: Operation CREATE USER failed for '{}'@'%'", user));
    // The failed create sent nothing more: the account keeps its tier.
    EXPECT_EQ(listed(m_id), (std::vector<UserAccount>{{user, "%", Role::Write}}));

    // This name is only reserved, never created. The error speaks of a missing grant, which is how
    // a REVOKE fails for an unknown account.
    EXPECT_EQ(
        call_error("set_user_role", role_args(m_id, account("none"), "%", "Read", false)),
        fmt::format("command failed: Server error 42000: There is no such grant defined for user '{}' on host '%'",
                    account_prefix() + "none"));
    EXPECT_EQ(call_error("list_users", msg().arr(1).str("admin-absent")),
              "command failed: no open connection with id 'admin-absent'");
}

// Three connections reach the same server: the test's first one, one marked as production and one
// read-only. What a refused call left untouched can therefore be checked through the first
// connection, whatever the guards on the others.
TEST_F(MariaDbUserAdmin, GuardsProductionAndReadOnlyConnections) {
    ConnConfig prod = m_record;
    prod.id = "admin-users-prod";
    prod.name = "Shop";
    prod.environment = Environment::Prod;
    ConnConfig read_only = m_record;
    read_only.id = "admin-users-read-only";
    read_only.name = "Reporting";
    read_only.read_only = true;
    open_also(prod);
    open_also(read_only);

    const std::string user = account("g");
    const std::string marker = "command failed: PRODUCTION_CONFIRM_REQUIRED: this operation targets the production "
                               "connection 'Shop'.";
    EXPECT_EQ(call_error("create_user", create_args(prod.id, user, "", "pw", "Write", false)), marker);
    EXPECT_TRUE(listed(m_id).empty()) << "nothing was sent";

    ASSERT_TRUE(call("create_user", create_args(prod.id, user, "", "pw", "Write", true)));
    // Listing only reads: no confirmation asked.
    EXPECT_EQ(listed(prod.id), (std::vector<UserAccount>{{user, "%", Role::Write}}));

    EXPECT_EQ(call_error("set_user_role", role_args(prod.id, user, "%", "Admin", false)), marker);
    EXPECT_EQ(call_error("drop_user", drop_args(prod.id, user, "%", false)), marker);
    EXPECT_EQ(listed(m_id), (std::vector<UserAccount>{{user, "%", Role::Write}}));

    const std::string refused = "command failed: Connection 'Reporting' is read-only — refusing to write.";
    // Confirm is true in these three calls, so the refusals show that confirmation does not lift
    // the read-only rule.
    EXPECT_EQ(call_error("create_user", create_args(read_only.id, account("g2"), "", "pw", "Read", true)), refused);
    EXPECT_EQ(call_error("set_user_role", role_args(read_only.id, user, "%", "Admin", true)), refused);
    EXPECT_EQ(call_error("drop_user", drop_args(read_only.id, user, "%", true)), refused);
    EXPECT_EQ(listed(read_only.id), (std::vector<UserAccount>{{user, "%", Role::Write}}));

    ASSERT_TRUE(call("drop_user", drop_args(prod.id, user, "%", true)));
    EXPECT_TRUE(listed(m_id).empty());
}

class ZeradEzaUserAdmin : public UserAdminTest {
protected:
    void SetUp() override {
        ZC_REQUIRE_RECORD(record, mariadb("admin-users-3307", "ZC_ZERADEZA_PORT"));
        // The grants expected below hold for this engine only, so a record of another engine stops
        // the test before anything is sent.
        ASSERT_EQ(record.engine, Engine::ZeradEza);
        ASSERT_TRUE(open(record));
    }
};

// The 3307 server reads a backtick account without a host as the '%' account,
// so the effect of each ZeradEZA statement shows in its grants.
TEST_F(ZeradEzaUserAdmin, SendsTheOwnServersTierStatements) {
    const std::string reader = account("r");
    // The backtick must be doubled inside a quoted name: w`t is sent as `w``t`, and undoubled it
    // would end the name after the w.
    const std::string writer = account("w`t");

    // Read is every account's floor here: nothing is granted.
    ASSERT_TRUE(call("create_user", create_args(m_id, reader, "", "pw", "Read", false)));
    EXPECT_EQ(grants(reader), Strings{fmt::format("GRANT USAGE ON *.* TO `{}`@`%`", reader)});

    // Write adds only the three writing privileges, through `w``t`.
    ASSERT_TRUE(call("create_user", create_args(m_id, writer, "", "pw", "Write", false)));
    EXPECT_EQ(grants(writer), Strings{"GRANT INSERT, UPDATE, DELETE ON *.* TO `" + account_prefix() + "w``t`@`%`"});

    ASSERT_TRUE(call("set_user_role", role_args(m_id, reader, "%", "Admin", false)));
    EXPECT_EQ(grants(reader), Strings{fmt::format("GRANT ALL PRIVILEGES ON *.* TO `{}`@`%`", reader)});
    // Going back to Read leaves USAGE, not the SELECT grant a MariaDB account of this tier has:
    // the admin privileges are revoked and nothing is granted in their place.
    ASSERT_TRUE(call("set_user_role", role_args(m_id, reader, "%", "Read", false)));
    EXPECT_EQ(grants(reader), Strings{fmt::format("GRANT USAGE ON *.* TO `{}`@`%`", reader)});
}

TEST_F(ZeradEzaUserAdmin, AnAccountStaysWhenItsTierFails) {
    // The account is made for localhost, but the tier statements name the
    // host-less account, which does not exist: the REVOKE fails, nothing
    // after it is sent, and the created account stays.
    const std::string user = account("h", "localhost");
    EXPECT_EQ(
        call_error("create_user", create_args(m_id, user, "localhost", "pw", "Write", false)),
        fmt::format("command failed: Server error 42000: There is no such grant defined for user '{}' on host '%'",
                    user));
    // USAGE is what an account without privileges shows, so this one line proves both that the
    // account exists and that no tier was applied. An absent account would give an empty list.
    EXPECT_EQ(grants(user, "localhost"), Strings{fmt::format("GRANT USAGE ON *.* TO `{}`@`localhost`", user)});
}

TEST_F(UserAdminTest, SqliteIsRefusedBeforeAnythingElse) {
    ConnConfig record = new_sqlite_file("admin-users-sqlite");
    // Read-only and production each have a refusal of their own; getting the SQLite text instead
    // shows that the engine is checked first, with confirm true or false.
    record.read_only = true;
    record.environment = Environment::Prod;
    ASSERT_TRUE(open(record));
    const std::string refusal = "command failed: User administration needs a server connection, not a SQLite file.";
    EXPECT_EQ(call_error("list_users", id_args()), refusal);
    EXPECT_EQ(call_error("create_user", create_args(m_id, "app", "", "pw", "Read", true)), refusal);
    EXPECT_EQ(call_error("drop_user", drop_args(m_id, "app", "", false)), refusal);
    EXPECT_EQ(call_error("set_user_role", role_args(m_id, "app", "", "Admin", false)), refusal);
}

TEST_F(UserAdminTest, ARoleOutsideTheThreeFailsToDecode) {
    // "admin-absent" has no open connection, yet the error is about decoding: the arguments are
    // read before the id is looked up, so the test needs no server. "Owner" is none of Read, Write
    // and Admin.
    const std::string error = call_error("set_user_role", role_args("admin-absent", "app", "", "Owner", true));
    EXPECT_TRUE(error.starts_with("failed to decode command arguments: ")) << error;
}

} // namespace
} // namespace zeradeza_client::commands
