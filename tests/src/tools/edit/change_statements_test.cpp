// The statements of a change set: inserts, updates, deletes in that order,
// columns in byte order, values and keys always as literals of the engine.
#include "tools/edit/change_statements.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zeradeza_client::tools::edit {
namespace {

using model::Engine;
using Strings = std::vector<std::string>;

ChangeSet mixed() {
    ChangeSet changes;
    changes.database = "shop";
    changes.table = "people";
    changes.pk_column = "id";
    changes.updates = {{"7", {{"name", "Ann"}, {"age", std::nullopt}}}, {"8", {}}, {"7", {{"name", "Bo"}}}};
    changes.inserts = {{{{"name", "O'Hara"}, {"Id", "42"}, {"age", R"(a\b)"}}}, {{}}};
    changes.deletes = {"9", "x'y"};
    return changes;
}

TEST(ChangeStatements, GroupsColumnOrderAndLiteralsPerEngine) {
    EXPECT_EQ(change_statements(mixed(), db::Quoting::default_mode(Engine::MariaDb)),
              (Strings{
                  R"(INSERT INTO `shop`.`people` (`Id`, `age`, `name`) VALUES ('42', 'a\\b', 'O''Hara');)",
                  "UPDATE `shop`.`people` SET `age` = NULL, `name` = 'Ann' WHERE `id` = '7';",
                  // Two updates of one row stay two statements.
                  "UPDATE `shop`.`people` SET `name` = 'Bo' WHERE `id` = '7';",
                  "DELETE FROM `shop`.`people` WHERE `id` = '9';",
                  "DELETE FROM `shop`.`people` WHERE `id` = 'x''y';",
              }));
    const auto sqlite = change_statements(mixed(), db::Quoting::default_mode(Engine::Sqlite));
    ASSERT_EQ(sqlite.size(), 5u);
    EXPECT_EQ(sqlite[0], R"(INSERT INTO `people` (`Id`, `age`, `name`) VALUES ('42', 'a\b', 'O''Hara');)");
    // A SQLite key is its stored value as quote() writes it: 9 is an integer.
    EXPECT_EQ(sqlite[3], "DELETE FROM `people` WHERE `id` = 9;");
    // A preview still answers on ClickHouse, with its backslash rule.
    EXPECT_EQ(change_statements(mixed(), db::Quoting::default_mode(Engine::ClickHouse))[0],
              R"(INSERT INTO `shop`.`people` (`Id`, `age`, `name`) VALUES ('42', 'a\\b', 'O''Hara');)");
}

TEST(ChangeStatements, BacktickInNamesIsDoubled) {
    ChangeSet changes{.database = "d`b",
                      .table = "t`t",
                      .pk_column = "k`k",
                      .updates = {{"1", {{"c`c", "v"}}}},
                      .inserts = {},
                      .deletes = {}};
    EXPECT_EQ(change_statements(changes, db::Quoting::default_mode(Engine::MySql)),
              Strings{"UPDATE `d``b`.`t``t` SET `c``c` = 'v' WHERE `k``k` = '1';"});
}

TEST(ChangeStatements, KeyedStatementsCarryTheirKeyCount) {
    const auto planned = plan_changes(mixed(), db::Quoting::default_mode(Engine::Sqlite));
    ASSERT_EQ(planned.size(), 5u);
    EXPECT_EQ(planned[0].kind, ChangeStatement::Kind::Insert);
    EXPECT_EQ(planned[1].kind, ChangeStatement::Kind::Update);
    EXPECT_EQ(planned[1].key_count_sql, "SELECT COUNT(*) FROM `people` WHERE `id` = 7");
    EXPECT_EQ(planned[4].kind, ChangeStatement::Kind::Delete);
    EXPECT_EQ(planned[4].key_count_sql, "SELECT COUNT(*) FROM `people` WHERE `id` = 'x''y'");
}

// A key reaches its row only compared in the type it is stored in: on
// SQLite the text '10' is no integer 10, and a FLOAT's shown text is not its
// stored value. Anything not of the key's form stays a string literal.
TEST(ChangeStatements, KeysCompareInTheirStoredType) {
    struct Case {
        Engine engine;
        const char* type;
        const char* key;
        const char* operand;
    };
    const std::vector<Case> cases = {
        {Engine::Sqlite, "", "10", "10"},
        {Engine::Sqlite, "", "'10'", "'10'"},
        {Engine::Sqlite, "REAL", "3.00000000000000044408e-01", "3.00000000000000044408e-01"},
        {Engine::Sqlite, "", "X'00ff'", "X'00ff'"},
        {Engine::Sqlite, "TEXT", "'it''s'", "'it''s'"},
        {Engine::Sqlite, "TEXT", "abc", "'abc'"},
        {Engine::Sqlite, "TEXT", "'a' OR 1", "'''a'' OR 1'"},
        {Engine::MariaDb, "int(11)", "42", "42"},
        {Engine::MariaDb, "int(11)", "4x", "'4x'"},
        {Engine::MariaDb, "float", "0.1", "1.0000000149011612e-01"},
        {Engine::MariaDb, "varchar(10)", "10", "'10'"},
        // A member is named by its text: as a number it would name the member at that place.
        {Engine::MariaDb, "enum('2','1')", "1", "'1'"},
        {Engine::MySql, "", "7", "'7'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.key);
        ChangeSet changes{.database = "d",
                          .table = "t",
                          .pk_column = "k",
                          .updates = {{c.key, {{"v", "x"}}}},
                          .inserts = {},
                          .deletes = {c.key}};
        const std::string table = c.engine == Engine::Sqlite ? "`t`" : "`d`.`t`";
        EXPECT_EQ(change_statements(changes, db::Quoting::default_mode(c.engine), c.type),
                  (Strings{"UPDATE " + table + " SET `v` = 'x' WHERE `k` = " + c.operand + ";",
                           "DELETE FROM " + table + " WHERE `k` = " + c.operand + ";"}));
    }
}

TEST(ChangeStatements, KeyGuard) {
    ChangeSet inserts_only{
        .database = "d", .table = "t", .pk_column = "", .updates = {}, .inserts = {{{{"a", "1"}}}}, .deletes = {}};
    EXPECT_TRUE(check_key_column(inserts_only));
    EXPECT_TRUE(check_key_column(ChangeSet{}));

    // An update with nothing to set still needs the key.
    ChangeSet empty_update = inserts_only;
    empty_update.updates = {{"1", {}}};
    EXPECT_EQ(check_key_column(empty_update).error(), NO_SINGLE_KEY);
    EXPECT_TRUE(change_statements(empty_update, db::Quoting::default_mode(Engine::MariaDb)).size() == 1);

    ChangeSet deletes = inserts_only;
    deletes.deletes = {"1"};
    EXPECT_EQ(check_key_column(deletes).error(), NO_SINGLE_KEY);
    deletes.pk_column = "id";
    EXPECT_TRUE(check_key_column(deletes));
}

} // namespace
} // namespace zeradeza_client::tools::edit
