// structure_sync between MariaDB servers and onto SQLite: new tables, added
// and changed columns, SQLite's comment in place of MODIFY, target-only
// columns, applying line by line, and names that cannot break out of a
// comment line.
#include "data_tool_fixture.hpp"

#include "tools/sync/structure_sync.hpp"

namespace zeradeza_client::commands {
namespace {

using tools::sync::SyncResult;
using Strings = std::vector<std::string>;

// Builds the six positional arguments that the structure_sync calls below pass. The source
// connection id is fixed as "src", so a test must open its source under that id before calling;
// the target id is free. `apply` chooses between listing the statements and running them.
zc_test::Bytes sync_request_args(const std::string& source_db, const std::string& target, const std::string& target_db,
                                 bool apply, bool confirm = false) {
    // The array length is written by hand: a field added or removed here must change the 6 as
    // well.
    return zc_test::msg().arr(6).str("src").str(source_db).str(target).str(target_db).boolean(apply).boolean(confirm);
}

class StructureSync : public DataToolTest {};

// Runs the command three times on one pair of databases: a listing, an applied run, and a listing
// again to see what is left. The later expectations rest on what the earlier steps did to the
// target, so the order matters.
TEST_F(StructureSync, MariaDbPairAddsModifiesAndKeepsDefaults) {
    ZC_REQUIRE_DB(source_db, open_mariadb("src", "ZC_MARIADB_PORT"));
    ZC_REQUIRE_DB(target_db, open_mariadb("dst", "ZC_ZERADEZA_PORT"));
    const auto s = db::quote_ident(source_db);
    const auto t = db::quote_ident(target_db);
    // The view `v` has no line in the expected statements: views on the source are not carried
    // over. `audit` exists as a table only here, which makes it a new table for the target.
    execute("src", {
                       "CREATE TABLE " + s +
                           ".users (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, name VARCHAR(80) NOT NULL DEFAULT "
                           "'anon', age INT(11), score BIGINT, email VARCHAR(100))",
                       "CREATE TABLE " + s + ".audit (id INT PRIMARY KEY, at DATETIME)",
                       "CREATE VIEW " + s + ".v AS SELECT id FROM " + s + ".users",
                   });
    execute("dst", {
                       // id lost its AUTO_INCREMENT and is nullable-compatible; name is shorter;
                       // age differs only in display width; score has another type.
                       "CREATE TABLE " + t +
                           ".users (ID INT NOT NULL PRIMARY KEY, name VARCHAR(20) NULL, age INT, score INT, legacy "
                           "TEXT)",
                       // A view of a source table's name is not that table.
                       "CREATE TABLE " + t + ".other (x INT)",
                       "CREATE VIEW " + t + ".audit AS SELECT x FROM " + t + ".other",
                   });
    auto result = call_as<SyncResult>("structure_sync", sync_request_args(source_db, "dst", target_db, false));
    const auto users = t + ".`users`";
    // The new table comes first, then the changes to `users` in the source's column order, then
    // the columns only the target has. `id` has no line, although the target spells it `ID` and
    // lacks AUTO_INCREMENT: neither is enough to call for a MODIFY. `age` has none either, since a
    // display width is no difference.
    const Strings expected = {
        "-- new table: audit",
        // The source's own character set and collation, stated.
        "CREATE TABLE IF NOT EXISTS " + t +
            ".`audit` (`id` int(11) NOT NULL, `at` datetime, PRIMARY KEY (`id`)) DEFAULT CHARSET=latin1 "
            "COLLATE=latin1_swedish_ci;",
        "ALTER TABLE " + users + " MODIFY COLUMN `name` varchar(80) NOT NULL DEFAULT 'anon';",
        "ALTER TABLE " + users + " MODIFY COLUMN `score` bigint(20) DEFAULT NULL;",
        "ALTER TABLE " + users + " ADD COLUMN `email` varchar(100);",
        "-- target-only column (not dropped): `users`.`legacy`",
    };
    EXPECT_EQ(result.statements, expected);
    EXPECT_EQ(result.applied, 0u);

    // Change the key on the target so the MODIFY must carry AUTO_INCREMENT back.
    execute("dst", {"ALTER TABLE " + users + " MODIFY COLUMN ID BIGINT NOT NULL"});
    result = call_as<SyncResult>("structure_sync", sync_request_args(source_db, "dst", target_db, true));
    // Entries 0 and 1 are the new table's comment and its CREATE, so entry 2 is the first changed
    // column. `id` now differs in type, bigint against int(11), and the MODIFY has to state
    // AUTO_INCREMENT because MODIFY COLUMN replaces the whole definition: an attribute left out is
    // lost. The five counted as applied are the CREATE, three MODIFYs and one ADD; the two comment
    // lines are not counted.
    EXPECT_EQ(result.statements.at(2), "ALTER TABLE " + users + " MODIFY COLUMN `id` int(11) NOT NULL AUTO_INCREMENT;");
    // The CREATE meets the view of that name and, being IF NOT EXISTS, does nothing.
    EXPECT_EQ(result.applied, 5u);
    EXPECT_TRUE(result.errors.empty());

    auto columns = fetch("dst", "SELECT COLUMN_NAME, COLUMN_TYPE, IS_NULLABLE, COLUMN_DEFAULT, EXTRA FROM "
                                "INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA = '" +
                                    target_db + "' AND TABLE_NAME = 'users' ORDER BY ORDINAL_POSITION");
    // Rows are in column position order: `email` comes after `legacy` because ADD COLUMN without a
    // position appends. MariaDB reports defaults as expressions, hence the quotes inside 'anon'
    // and the word NULL for a nullable column without a default; a real null, as for `id`, means
    // that the column has no default at all.
    const std::vector<model::Row> after = {
        // MODIFY writes the name as the source spells it.
        {"id", "int(11)", "NO", std::nullopt, "auto_increment"},
        {"name", "varchar(80)", "NO", "'anon'", ""},
        {"age", "int(11)", "YES", "NULL", ""},
        {"score", "bigint(20)", "YES", "NULL", ""},
        {"legacy", "text", "YES", "NULL", ""},
        {"email", "varchar(100)", "YES", "NULL", ""},
    };
    EXPECT_EQ(columns.rows, after);
    // Applied again, only the new table's lines and the comment remain.
    result = call_as<SyncResult>("structure_sync", sync_request_args(source_db, "dst", target_db, false));
    // The three are the comment and CREATE for `audit`, still listed because the target has a view
    // and not a table of that name, and the comment on `legacy`.
    EXPECT_EQ(result.statements.size(), 3u);
}

// Both runs apply. A changed column on SQLite gives a comment line and no statement, so it stays
// as it was until the source is altered to match it.
TEST_F(StructureSync, SqliteTargetOnlyReportsChangedColumns) {
    ZC_REQUIRE_DB(source_db, open_mariadb("src", "ZC_MARIADB_PORT"));
    ASSERT_TRUE(open_sqlite("dst"));
    const auto s = db::quote_ident(source_db);
    execute("src", {"CREATE TABLE " + s + ".t (id INT PRIMARY KEY, name VARCHAR(10) NOT NULL, extra DATE)",
                    "CREATE TABLE " + s + ".fresh (a INT)"});
    // `id` is declared NOT NULL because SQLite, unlike MariaDB, does not imply it for an INT
    // primary key; `NAME` is in capitals to check that columns are matched without regard to case.
    execute("dst", {"CREATE TABLE t (id INT NOT NULL PRIMARY KEY, NAME TEXT)"});
    auto result = call_as<SyncResult>("structure_sync", sync_request_args(source_db, "dst", "main", true));
    const Strings expected = {
        "-- new table: fresh",
        "CREATE TABLE IF NOT EXISTS `fresh` (`a` int(11));",
        "-- column `t`.`name` differs (source varchar(10) nullable=false, target TEXT nullable=true) — SQLite can't "
        "MODIFY COLUMN",
        "ALTER TABLE `t` ADD COLUMN `extra` date;",
    };
    EXPECT_EQ(result.statements, expected);
    // Four lines but two applied: the CREATE and the ADD COLUMN. The two comments are not counted.
    EXPECT_EQ(result.applied, 2u);
    EXPECT_TRUE(result.errors.empty());
    // The target keeps its own spelling `NAME`, since no statement touched that column.
    EXPECT_EQ(scalar("dst", "SELECT group_concat(name) FROM pragma_table_info('t')"), "id,NAME,extra");

    // Nothing left to do but the comment; a second run changes nothing more.
    execute("src", {"ALTER TABLE " + s + ".t MODIFY name TEXT NULL"});
    // With the source's `name` now a nullable TEXT like the target's, no difference remains, and a
    // single comment line stands in for an empty list. It is not counted as applied.
    result = call_as<SyncResult>("structure_sync", sync_request_args(source_db, "dst", "main", true));
    EXPECT_EQ(result.statements, (Strings{"-- schemas are already in sync"}));
    EXPECT_EQ(result.applied, 0u);
}

// A table or column name holding a line break stays on its comment line.
TEST_F(StructureSync, NamesInCommentsStayOnOneLine) {
    ASSERT_TRUE(open_sqlite("src"));
    ASSERT_TRUE(open_sqlite("dst"));
    // The line break in the name is a real one. Left as it is, it would end the `--` comment, and
    // the rest of the name would be read as a statement of its own.
    execute("src", {"CREATE TABLE `evil\nDROP TABLE victim; --` (a INT)", "CREATE TABLE t (a INT)"});
    execute("dst", {"CREATE TABLE t (a INT, `b\r\nDROP TABLE victim;` INT)"});
    auto result = call_as<SyncResult>("structure_sync", sync_request_args("main", "dst", "main", false));
    ASSERT_EQ(result.statements.size(), 3u);
    // Each line break character becomes one space: the \n here gives one, the \r\n in the column
    // name below gives two. Entry 1, between the two comments, is the new table's CREATE.
    EXPECT_EQ(result.statements[0], "-- new table: evil DROP TABLE victim; --");
    EXPECT_EQ(result.statements[2], "-- target-only column (not dropped): `t`.`b  DROP TABLE victim;`");
}

// Calls the comparison directly on column lists made by hand, with no database, so types can be
// spelled in ways a server would not report them.
TEST_F(StructureSync, ComparesColumnsOnly) {
    using db::catalog::ColumnInfo;
    auto column = [](const char* name, const char* type, bool nullable) {
        ColumnInfo c;
        c.name = name;
        c.data_type = type;
        c.nullable = nullable;
        return c;
    };
    const std::vector<ColumnInfo> source = {column("ID", "INT(11)", false), column("n", "", true),
                                            column("k", "tinyint(1) unsigned", true)};
    // `n` is missing here, so it is the one column to add. `ID` INT(11) pairs with `id` int, and
    // the two unsigned tinyints differ only in width, 1 against 4.
    const std::vector<ColumnInfo> target = {column("id", "int", false), column("k", "TINYINT(4) UNSIGNED", true)};
    auto lines =
        tools::sync::shared_table_lines(model::Engine::MariaDb, db::Quoting::default_mode(model::Engine::MariaDb), "t",
                                        "`d`.`t`", {.columns = source}, {.columns = target});
    // Display width and letter case do not make a difference; an empty type is TEXT.
    EXPECT_EQ(lines.lines, (Strings{"ALTER TABLE `d`.`t` ADD COLUMN `n` TEXT;"}));
    EXPECT_TRUE(lines.refusals.empty());
}

// A column both sides have differs when only one of them is generated, or
// they are generated in other kinds or by other expressions.
TEST_F(StructureSync, ComparesHowColumnsAreGenerated) {
    using db::catalog::ColumnInfo;
    using model::Engine;
    auto column = [](const char* type, const char* extra) {
        return ColumnInfo{
            .name = "total", .data_type = type, .nullable = true, .key = {}, .default_value = {}, .extra = extra};
    };
    // The columns the expressions name, declared as the side's engine
    // declares SQLite's INT.
    const auto side = [](ColumnInfo total, std::string expression, const char* others = "INT") {
        // Puts `price` and `qty` before `total`. `others` lets a MariaDB side declare them bigint,
        // which is what SQLite's INT becomes there, so that `total` alone can give a line.
        tools::sync::TableColumns table;
        for (const char* name : {"price", "qty"})
            table.columns.push_back(
                {.name = name, .data_type = others, .nullable = true, .key = {}, .default_value = {}, .extra = {}});
        // A column with an empty `extra` is an ordinary one and its expression is ignored. This
        // must come before the push below, which moves `total` away.
        if (!total.extra.empty()) table.generated.push_back({.name = total.name, .expression = std::move(expression)});
        table.columns.push_back(std::move(total));
        return table;
    };
    struct Case {
        const char* what;
        Engine source;
        Engine target;
        tools::sync::TableColumns source_table;
        tools::sync::TableColumns target_table;
        Strings lines;
        Strings refusals;
    };
    // Division is the example because the engines disagree on it: for integers 7 and 2, SQLite
    // gives 3 and MariaDB 3.5000.
    const std::string why = "generated column `total` has no faithful form on MySQL or MariaDB: its expression "
                            "(price / qty) is not one that both engines read alike";
    // Quoting, spacing and letter case in an expression make no difference. In the last case both
    // sides spell the same division, yet the column is refused: the reason appears as a comment
    // among the lines and again, without the dashes, as a refusal.
    const std::vector<Case> cases = {
        {"alike in other spellings",
         Engine::Sqlite,
         Engine::Sqlite,
         side(column("INT", "VIRTUAL GENERATED"), "price*qty"),
         side(column("int", "VIRTUAL GENERATED"), "`price` * \"QTY\""),
         {},
         {}},
        {"stored on the source, virtual on the target",
         Engine::Sqlite,
         Engine::MariaDb,
         side(column("INT", "STORED GENERATED"), "price * qty"),
         side(column("bigint(20)", "VIRTUAL GENERATED"), "`price` * `qty`", "bigint"),
         {"ALTER TABLE `d`.`t` MODIFY COLUMN `total` bigint GENERATED ALWAYS AS (`price` * `qty`) STORED;"},
         {}},
        {"generated on the source only",
         Engine::Sqlite,
         Engine::Sqlite,
         side(column("INT", "VIRTUAL GENERATED"), "price * qty"),
         side(column("INT", ""), ""),
         {"-- column `t`.`total` differs (source INT GENERATED ALWAYS AS (price * qty) VIRTUAL nullable=true, target "
          "INT nullable=true) — SQLite can't MODIFY COLUMN"},
         {}},
        {"generated on the target only",
         Engine::MariaDb,
         Engine::MariaDb,
         side(column("int(11)", ""), ""),
         side(column("int(11)", "VIRTUAL GENERATED"), "`price` * `qty`"),
         {"ALTER TABLE `d`.`t` MODIFY COLUMN `total` int(11);"},
         {}},
        {"an expression that cannot be carried",
         Engine::Sqlite,
         Engine::MariaDb,
         side(column("INT", "VIRTUAL GENERATED"), "price / qty"),
         side(column("bigint(20)", "VIRTUAL GENERATED"), "`price` / `qty`", "bigint"),
         {"-- column `t`.`total` not changed — " + why},
         {"column `t`.`total` not changed — " + why}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto target_name = c.target == Engine::Sqlite ? "`t`" : "`d`.`t`";
        // Quoting follows the target, where the lines would run. The bare name "t" is used in
        // comments, and the qualified one in the ALTER statements.
        auto lines = tools::sync::shared_table_lines(c.source, db::Quoting::default_mode(c.target), "t", target_name,
                                                     c.source_table, c.target_table);
        EXPECT_EQ(lines.lines, c.lines);
        EXPECT_EQ(lines.refusals, c.refusals);
    }
}

TEST_F(StructureSync, GuardsTheTargetOnlyWhenApplying) {
    model::ConnConfig locked;
    locked.name = "locked";
    locked.read_only = true;
    ASSERT_TRUE(open_sqlite("src", {}, {"CREATE TABLE t (a INT)"}));
    ASSERT_TRUE(open_sqlite("dst", locked));
    // Listing writes nothing, so a read-only target is accepted; the two lines are the new table's
    // comment and its CREATE.
    auto result = call_as<SyncResult>("structure_sync", sync_request_args("main", "dst", "main", false));
    EXPECT_EQ(result.statements.size(), 2u);
    // The last argument is `confirm`: confirming does not override read-only. The message gives
    // the connection's name, 'locked', and not its id, "dst".
    EXPECT_EQ(call_error("structure_sync", sync_request_args("main", "dst", "main", true, true)),
              "command failed: Connection 'locked' is read-only — refusing to write.");
    ZC_REQUIRE_RECORD(clickhouse_record, clickhouse("ch"));
    ASSERT_TRUE(open(clickhouse_record));
    // Here `apply` is false: a ClickHouse target is refused even for a listing.
    EXPECT_EQ(call_error("structure_sync", sync_request_args("main", "ch", "default", false)),
              "command failed: Structure synchronisation is not available on ClickHouse: it has no row-addressable "
              "updates and no transactions, so this cannot mean here what it means elsewhere. Write the statement in "
              "the editor instead.");
}

} // namespace
} // namespace zeradeza_client::commands
