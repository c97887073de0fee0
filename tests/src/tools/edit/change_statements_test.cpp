// The statements of a change set: inserts, updates, deletes in that order,
// columns in byte order, values and keys always as literals of the engine.
#include "tools/edit/change_statements.hpp"

#include "zc_test/catalogue_column.hpp"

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
    EXPECT_EQ(change_statements(mixed(), db::Quoting::default_mode(Engine::MariaDb)).value(),
              (Strings{
                  R"(INSERT INTO `shop`.`people` (`Id`, `age`, `name`) VALUES ('42', 'a\\b', 'O''Hara');)",
                  "UPDATE `shop`.`people` SET `age` = NULL, `name` = 'Ann' WHERE `id` = '7';",
                  // Two updates of one row stay two statements.
                  "UPDATE `shop`.`people` SET `name` = 'Bo' WHERE `id` = '7';",
                  "DELETE FROM `shop`.`people` WHERE `id` = '9';",
                  "DELETE FROM `shop`.`people` WHERE `id` = 'x''y';",
              }));
    const auto sqlite = change_statements(mixed(), db::Quoting::default_mode(Engine::Sqlite)).value();
    ASSERT_EQ(sqlite.size(), 5u);
    EXPECT_EQ(sqlite[0], R"(INSERT INTO `people` (`Id`, `age`, `name`) VALUES ('42', 'a\b', 'O''Hara');)");
    // A SQLite key is its stored value as quote() writes it: 9 is an integer.
    EXPECT_EQ(sqlite[3], "DELETE FROM `people` WHERE `id` = 9;");
    // A preview still answers on ClickHouse, with its backslash rule.
    EXPECT_EQ(change_statements(mixed(), db::Quoting::default_mode(Engine::ClickHouse)).value()[0],
              R"(INSERT INTO `shop`.`people` (`Id`, `age`, `name`) VALUES ('42', 'a\\b', 'O''Hara');)");
}

TEST(ChangeStatements, BacktickInNamesIsDoubled) {
    ChangeSet changes{.database = "d`b",
                      .table = "t`t",
                      .pk_column = "k`k",
                      .updates = {{"1", {{"c`c", "v"}}}},
                      .inserts = {},
                      .deletes = {}};
    EXPECT_EQ(change_statements(changes, db::Quoting::default_mode(Engine::MySql)).value(),
              Strings{"UPDATE `d``b`.`t``t` SET `c``c` = 'v' WHERE `k``k` = '1';"});
}

TEST(ChangeStatements, KeyedStatementsCarryTheirKeyCount) {
    const auto planned = plan_changes(mixed(), db::Quoting::default_mode(Engine::Sqlite)).value();
    ASSERT_EQ(planned.size(), 5u);
    EXPECT_EQ(planned[0].kind, ChangeStatement::Kind::Insert);
    EXPECT_EQ(planned[1].kind, ChangeStatement::Kind::Update);
    EXPECT_EQ(planned[1].key_count_sql, "SELECT COUNT(*) FROM `people` WHERE `id` = 7");
    EXPECT_EQ(planned[4].kind, ChangeStatement::Kind::Delete);
    EXPECT_EQ(planned[4].key_count_sql, "SELECT COUNT(*) FROM `people` WHERE `id` = 'x''y'");
}

// A key reaches its row only compared in the type it is stored in: on
// SQLite the text '10' is no integer 10, and a FLOAT's shown text is not its
// stored value. Anything not of the key's form stays a string literal, but
// for a number key, which no other text can name.
TEST(ChangeStatements, KeysCompareInTheirStoredType) {
    struct Case {
        Engine engine;
        const char* type;
        const char* key;
        // The operand, or the refusal.
        std::string operand;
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
        {Engine::MariaDb, "int(11)", "4x", "`k` (int(11)) compares with numbers, and '4x' is not one."},
        {Engine::MariaDb, "float", "0.1", "1.0000000149011612e-01"},
        {Engine::MariaDb, "bit(8)", "5", "5"},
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
        const std::vector<db::catalog::ColumnInfo> columns = {
            {.name = "k", .data_type = c.type, .nullable = false, .key = "PRI", .default_value = {}, .extra = {}}};
        const auto statements = change_statements(changes, db::Quoting::default_mode(c.engine), columns);
        if (c.operand.starts_with('`')) {
            EXPECT_EQ(statements.error(), c.operand);
            continue;
        }
        EXPECT_EQ(statements.value(), (Strings{"UPDATE " + table + " SET `v` = 'x' WHERE `k` = " + c.operand + ";",
                                               "DELETE FROM " + table + " WHERE `k` = " + c.operand + ";"}));
    }
}

// Inserted and updated values take the form of their column: a BIT's number
// bare, an ENUM's member by its text; a value the column would take as
// something else fails the whole set before any statement is sent.
TEST(ChangeStatements, ValuesTakeTheirColumnsForm) {
    using zc_test::catalogue_column;
    const std::vector<db::catalog::ColumnInfo> columns = {
        catalogue_column("id", "int(11)"), catalogue_column("b", "bit(8)"), catalogue_column("e", "enum('a','b')")};
    ChangeSet changes{.database = "d",
                      .table = "t",
                      .pk_column = "id",
                      .updates = {{"1", {{"b", "7"}, {"e", "b"}}}},
                      .inserts = {{{{"id", "2"}, {"b", "200"}, {"e", std::nullopt}}}},
                      .deletes = {}};
    const auto quoting = db::Quoting::default_mode(Engine::MariaDb);
    EXPECT_EQ(change_statements(changes, quoting, columns).value(),
              (Strings{"INSERT INTO `d`.`t` (`b`, `e`, `id`) VALUES (200, NULL, '2');",
                       "UPDATE `d`.`t` SET `b` = 7, `e` = 'b' WHERE `id` = 1;"}));
    changes.updates.front().set["e"] = "2";
    EXPECT_EQ(change_statements(changes, quoting, columns).error(),
              "`e` (enum('a','b')) takes one of its members, and '2' is none of them.");
    changes.updates.front().set["e"] = "a";
    changes.inserts.front().values["b"] = "7x";
    EXPECT_EQ(change_statements(changes, quoting, columns).error(),
              "`b` (bit(8)) takes a number, and '7x' is not one.");
}

// The server computes a generated column and refuses any value for it, so
// an edit of one is refused before any statement is sent.
TEST(ChangeStatements, GeneratedColumnsTakeNoValue) {
    struct Case {
        Engine engine;
        const char* extra;
        bool refused;
    };
    const std::vector<Case> cases = {
        {Engine::Sqlite, "VIRTUAL GENERATED", true},     {Engine::Sqlite, "STORED GENERATED", true},
        {Engine::MariaDb, "PERSISTENT GENERATED", true}, {Engine::MySql, "VIRTUAL GENERATED INVISIBLE", true},
        {Engine::MySql, "DEFAULT_GENERATED", false},     {Engine::Sqlite, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(model::engine_name(c.engine)) + " " + c.extra);
        const std::vector<db::catalog::ColumnInfo> columns = {
            {.name = "id", .data_type = "INT", .nullable = false, .key = "PRI", .default_value = {}, .extra = {}},
            {.name = "total", .data_type = "INT", .nullable = true, .key = {}, .default_value = {}, .extra = c.extra}};
        const ChangeSet update{.database = "d",
                               .table = "t",
                               .pk_column = "id",
                               .updates = {{"1", {{"total", "5"}}}},
                               .inserts = {},
                               .deletes = {}};
        const ChangeSet insert{.database = "d",
                               .table = "t",
                               .pk_column = "id",
                               .updates = {},
                               .inserts = {{{{"id", "2"}, {"total", std::nullopt}}}},
                               .deletes = {}};
        for (const auto& changes : {update, insert}) {
            const auto statements = change_statements(changes, db::Quoting::default_mode(c.engine), columns);
            if (c.refused)
                EXPECT_EQ(statements.error(),
                          "`total` is a generated column: the database computes its value, so it cannot be set.");
            else
                EXPECT_EQ(statements.value().size(), 1u);
        }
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
    EXPECT_EQ(change_statements(empty_update, db::Quoting::default_mode(Engine::MariaDb)).value().size(), 1u);

    ChangeSet deletes = inserts_only;
    deletes.deletes = {"1"};
    EXPECT_EQ(check_key_column(deletes).error(), NO_SINGLE_KEY);

    // A table keyed by one binary column has a key, whose cells show only
    // their size: that is the reason given. Two key columns are no single one.
    auto key = [](std::string name, std::string type) {
        auto column = zc_test::catalogue_column(std::move(name), std::move(type));
        column.key = "PRI";
        return column;
    };
    const auto name = zc_test::catalogue_column("name", "varchar(10)");
    EXPECT_EQ(check_key_column(deletes, {key("id", "binary(16)"), name}).error(),
              "This table's primary key `id` (binary(16)) holds bytes that the grid shows only by their size, so they "
              "cannot name its rows; updates and deletes are disabled.");
    EXPECT_EQ(check_key_column(deletes, {key("title", "varbinary(255)")}).error(),
              "This table's primary key `title` (varbinary(255)) holds bytes that the grid shows only by their size, "
              "so they cannot name its rows; updates and deletes are disabled.");
    EXPECT_EQ(check_key_column(deletes, {key("id", "binary(16)"), key("n", "int")}).error(), NO_SINGLE_KEY);
    EXPECT_EQ(check_key_column(deletes, {key("id", "int"), name}).error(), NO_SINGLE_KEY);
    deletes.pk_column = "id";
    EXPECT_TRUE(check_key_column(deletes));
    EXPECT_TRUE(check_key_column(deletes, {key("id", "binary(16)")}));
}

} // namespace
} // namespace zeradeza_client::tools::edit
