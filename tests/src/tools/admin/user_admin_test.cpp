// Accounts and their tiers without a server: the statements of each engine
// and tier, the tier read back from a row of flags, and the guard's order.
#include "tools/admin/user_admin.hpp"

#include "commands/types/admin_tables.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zeradeza_client::tools::admin {
namespace {

using model::ConnConfig;
using model::Engine;
using model::Environment;
using Strings = std::vector<std::string>;

// Read and Write first take everything away and then grant, so a lowered account keeps nothing
// from its former tier; Admin only grants. In the ZeradEza case for Read the REVOKE stands alone.
TEST(RoleStatements, EachEngineAndTier) {
    struct Case {
        Engine engine;
        std::string user;
        // An empty host becomes '%' for MySQL, while a single blank is kept as ' '. The ZeradEza
        // case gives a host that must leave no trace in the statement.
        std::string host;
        Role role;
        // Compared in order: with the GRANT first, the REVOKE would take away what was just given.
        Strings statements;
    };
    const std::vector<Case> cases = {
        {Engine::MySql,
         "app",
         "",
         Role::Read,
         {"REVOKE ALL ON *.* FROM 'app'@'%'", "GRANT SELECT ON *.* TO 'app'@'%'"}},
        {Engine::MariaDb,
         "app",
         "10.0.%",
         Role::Write,
         {"REVOKE ALL ON *.* FROM 'app'@'10.0.%'", "GRANT SELECT, INSERT, UPDATE, DELETE ON *.* TO 'app'@'10.0.%'"}},
        {Engine::MySql, "app", " ", Role::Admin, {"GRANT ALL ON *.* TO 'app'@' '"}},
        {Engine::MySql, "o'b\\x", "h'\\", Role::Admin, {"GRANT ALL ON *.* TO 'o''b\\\\x'@'h''\\\\'"}},
        {Engine::ZeradEza, "app", "ignored", Role::Read, {"REVOKE ALL ON *.* FROM `app`"}},
        {Engine::ZeradEza,
         "app",
         "",
         Role::Write,
         {"REVOKE ALL ON *.* FROM `app`", "GRANT INSERT, UPDATE, DELETE ON *.* TO `app`"}},
        {Engine::ZeradEza, "a`b'c\\", "", Role::Admin, {"GRANT ALL ON *.* TO `a``b'c\\`"}},
        {Engine::ClickHouse, "app", "", Role::Read, {"REVOKE ALL ON *.* FROM `app`", "GRANT SELECT ON *.* TO `app`"}},
        // ClickHouse reads a backslash inside backticks as an escape.
        {Engine::ClickHouse,
         "a`b\\",
         "",
         Role::Write,
         {"REVOKE ALL ON *.* FROM `a``b\\\\`", "GRANT SELECT, INSERT, UPDATE, DELETE ON *.* TO `a``b\\\\`"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user + " " + std::string(wire::variant_name(c.role)));
        // The account name is quoted first and then placed whole into each statement, so both
        // calls need the same engine. For MySQL o'b\x turns into 'o''b\\x', with quote and
        // backslash doubled; ZeradEza uses backticks and leaves a backslash alone.
        EXPECT_EQ(role_statements(c.engine, account_name(db::Quoting::default_mode(c.engine), c.user, c.host), c.role),
                  c.statements);
    }
}

// A flag counts as set when it is Y in either case or 1. "YES", "Y " with a blank, "0", an empty
// text and NULL all leave it unset, which ends in the lowest tier.
TEST(UserAccountFromRow, DerivesTheTierFromTheFlags) {
    const auto N = std::optional<std::string>("N");
    const auto Y = std::optional<std::string>("Y");
    // Stands for SQL NULL in a cell: an empty text as a name, an unset flag elsewhere.
    const std::optional<std::string> null;
    struct Case {
        std::string name;
        // User, host and then six flags. One of the first three gives Write, one of the last three
        // gives Admin, and Admin wins when both kinds are set. Cells missing from a short row are
        // read as empty.
        model::Row row;
        UserAccount expected;
    };
    const std::vector<Case> cases = {
        {"insert only", {"app", "%", Y, N, N, N, N, N}, {"app", "%", Role::Write}},
        {"delete only", {"app", "%", N, N, Y, N, N, N}, {"app", "%", Role::Write}},
        {"super only", {"root", "localhost", N, N, N, N, N, Y}, {"root", "localhost", Role::Admin}},
        {"drop beats write", {"app", "%", Y, Y, Y, N, Y, N}, {"app", "%", Role::Admin}},
        {"all N", {"app", "%", N, N, N, N, N, N}, {"app", "%", Role::Read}},
        {"lower y and 1", {"a", "h", N, "y", N, N, N, N}, {"a", "h", Role::Write}},
        {"1 as create", {"a", "h", N, N, N, "1", N, N}, {"a", "h", Role::Admin}},
        {"YES, blank and NULL", {"a", "h", "YES", "", null, "Y ", "0", "N"}, {"a", "h", Role::Read}},
        {"NULL names", {null, null, N, N, N, N, N, N}, {"", "", Role::Read}},
        {"short row", {"only"}, {"only", "", Role::Read}},
        {"empty row", {}, {"", "", Role::Read}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(user_account_from_row(c.row), c.expected);
    }
}

// The first case breaks all three rules at once and must get the SQLite refusal. The second is
// confirmed but still refused, because a confirmation answers only the production question and
// does not lift read-only.
TEST(AdminGuard, RefusesInOrder) {
    struct Case {
        std::string name;
        Engine engine;
        // Does not decide alone: the connection named "Live shop" needs a confirmation although
        // its environment is Dev.
        Environment environment;
        bool read_only;
        bool confirmed;
        // Nothing here means that the guard lets the connection through.
        std::optional<std::string> refusal;
    };
    const std::string sqlite = "User administration needs a server connection, not a SQLite file.";
    const std::vector<Case> cases = {
        {"main", Engine::Sqlite, Environment::Prod, true, false, sqlite},
        {"main", Engine::MariaDb, Environment::Prod, true, true, "Connection 'main' is read-only — refusing to write."},
        {"main", Engine::MySql, Environment::Prod, false, false,
         "PRODUCTION_CONFIRM_REQUIRED: this operation targets the production connection 'main'."},
        {"Live shop", Engine::ZeradEza, Environment::Dev, false, false,
         "PRODUCTION_CONFIRM_REQUIRED: this operation targets the production connection 'Live shop'."},
        {"main", Engine::MySql, Environment::Prod, false, true, std::nullopt},
        {"main", Engine::ClickHouse, Environment::Staging, false, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConnConfig config;
        config.name = c.name;
        // The same host in each case, so the outcomes differ by the other fields alone.
        config.host = "127.0.0.1";
        config.engine = c.engine;
        config.environment = c.environment;
        config.read_only = c.read_only;
        auto guarded = db::admin_guard(config, c.confirmed);
        if (c.refusal) {
            ASSERT_FALSE(guarded);
            EXPECT_EQ(db::run_error_text(guarded.error()), *c.refusal);
        } else {
            // The streamed text is evaluated only when the check fails, so error() is not read
            // from a result that passed.
            EXPECT_TRUE(guarded) << db::run_error_text(guarded.error());
        }
    }
}

} // namespace
} // namespace zeradeza_client::tools::admin
