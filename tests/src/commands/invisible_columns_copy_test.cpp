// MariaDB tables with columns that SELECT * leaves out, copied by transfer
// and compared by structure sync: a nullable INVISIBLE column with a
// default, an INVISIBLE NOT NULL one with a default, an INVISIBLE
// AUTO_INCREMENT primary key that a child table references, and a table
// WITH SYSTEM VERSIONING with its ROW START and ROW END columns. Into a
// MariaDB database and a SQLite file, each created by the copy and existing
// before it; every value compared with the engines' own clients, naming
// every column.
#include "data_tool_fixture.hpp"
#include "mariadb_client.hpp"

#include "tools/sync/structure_sync.hpp"

namespace zeradeza_client::commands {
namespace {

using model::Engine;
using tools::sync::SyncResult;
using tools::transfer::TableResult;
using tools::transfer::TransferReport;
using Strings = std::vector<std::string>;

const Strings SCHEMAS_IN_SYNC = {"-- schemas are already in sync"};

// The source's tables, each with the columns its rows are read by.
struct CopiedTable {
    const char* name;
    const char* columns;
};

const CopiedTable COPIED_TABLES[] = {
    {"tagged", "id, name, secret"},
    {"coded", "id, name, code"},
    {"parent", "id, name"},
    {"child", "id, parent_id"},
    // A row version that ends later than now is current; its start is the
    // time of the copy on a target that versions rows.
    {"versioned", "id, v, re"},
};

// The source tables, on MariaDB. `versioned` also holds the history of an
// update and a delete, which no copy carries.
Strings source_tables(const std::string& db) {
    return {
        "CREATE TABLE " + db +
            ".tagged (id INT PRIMARY KEY, name VARCHAR(40) NOT NULL, secret VARCHAR(40) INVISIBLE DEFAULT 'dflt')",
        "CREATE TABLE " + db + ".coded (id INT PRIMARY KEY, name VARCHAR(40), code INT NOT NULL INVISIBLE DEFAULT 7)",
        "CREATE TABLE " + db + ".parent (id INT INVISIBLE AUTO_INCREMENT PRIMARY KEY, name VARCHAR(40))",
        "CREATE TABLE " + db + ".child (id INT PRIMARY KEY, parent_id INT, FOREIGN KEY (parent_id) REFERENCES " + db +
            ".parent (id))",
        "CREATE TABLE " + db +
            ".versioned (id INT PRIMARY KEY, v INT, rs TIMESTAMP(6) GENERATED ALWAYS AS ROW START, re TIMESTAMP(6) "
            "GENERATED ALWAYS AS ROW END, PERIOD FOR SYSTEM_TIME (rs, re)) WITH SYSTEM VERSIONING",
    };
}

Strings source_rows(const std::string& db) {
    return {
        "INSERT INTO " + db + ".tagged (id, name, secret) VALUES (1, 'a', 's1'), (2, 'b', NULL), (3, 'c', 's3')",
        "INSERT INTO " + db + ".coded (id, name, code) VALUES (1, 'x', 11), (2, 'y', 7), (3, NULL, -4)",
        // Keys AUTO_INCREMENT would not give, so a renumbered copy shows.
        "INSERT INTO " + db + ".parent (id, name) VALUES (10, 'p10'), (20, 'p20'), (35, 'p35')",
        "INSERT INTO " + db + ".child (id, parent_id) VALUES (1, 35), (2, 10), (3, 35)",
        "INSERT INTO " + db + ".versioned (id, v) VALUES (1, 10), (2, 20), (3, 30)",
        "UPDATE " + db + ".versioned SET v = 11 WHERE id = 1",
        "DELETE FROM " + db + ".versioned WHERE id = 2",
    };
}

// The same tables as they exist on a target before a copy: on MariaDB as
// the source declares them, on SQLite as ordinary columns.
Strings existing_sqlite_tables() {
    return {
        "CREATE TABLE tagged (id INT PRIMARY KEY, name VARCHAR(40) NOT NULL, secret VARCHAR(40))",
        "CREATE TABLE coded (id INT PRIMARY KEY, name VARCHAR(40), code INT NOT NULL)",
        "CREATE TABLE parent (id INTEGER PRIMARY KEY, name VARCHAR(40))",
        "CREATE TABLE child (id INT PRIMARY KEY, parent_id INT REFERENCES parent (id))",
        "CREATE TABLE versioned (id INT NOT NULL, v INT, rs TEXT NOT NULL, re TEXT NOT NULL, PRIMARY KEY (id, re))",
    };
}

// The target, and whether the copy creates its tables or finds them.
struct CopyCase {
    const char* name;
    Engine target;
    bool create;
};

void PrintTo(const CopyCase& c, std::ostream* out) {
    *out << c.name;
}

const CopyCase COPY_CASES[] = {
    {"CreatedOnMariaDb", Engine::MariaDb, true},
    {"ExistingOnMariaDb", Engine::MariaDb, false},
    {"CreatedOnSqlite", Engine::Sqlite, true},
    {"ExistingOnSqlite", Engine::Sqlite, false},
};

// The catalogue rows that say how each column is declared: type,
// nullability, default, marks (INVISIBLE, AUTO_INCREMENT), generation and
// primary key, by table; and each table's type (SYSTEM VERSIONED or not).
std::string declared_columns_sql(const std::string& database) {
    return "SELECT TABLE_NAME, COLUMN_NAME, COLUMN_TYPE, IS_NULLABLE, COLUMN_DEFAULT, EXTRA, GENERATION_EXPRESSION, "
           "COLUMN_KEY = 'PRI' FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA = '" +
           database + "' ORDER BY TABLE_NAME, ORDINAL_POSITION";
}

std::string table_types_sql(const std::string& database) {
    return "SELECT TABLE_NAME, TABLE_TYPE FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_SCHEMA = '" + database +
           "' ORDER BY TABLE_NAME";
}

class InvisibleColumnsCopy : public DataToolTest {
protected:
    // The source database on MariaDB with its tables and rows; empty when
    // the service is missing.
    std::string open_source() {
        auto database = open_mariadb("src");
        if (database.empty()) return database;
        auto statements = source_tables(db::quote_ident(database));
        const auto rows = source_rows(db::quote_ident(database));
        statements.insert(statements.end(), rows.begin(), rows.end());
        execute("src", statements);
        return database;
    }

    // The target on `engine` (MariaDB on the source's server, in a database
    // of its own), holding the tables already unless the copy creates them;
    // its database, or empty when the service is missing.
    std::string open_target(Engine engine, bool with_tables) {
        if (engine == Engine::Sqlite)
            return open_sqlite("dst", {}, with_tables ? existing_sqlite_tables() : Strings{}) ? "main" : "";
        auto database = open_mariadb("dst");
        if (!database.empty() && with_tables) execute("dst", source_tables(db::quote_ident(database)));
        return database;
    }

    // What the engine's own client prints for `sql` on the target.
    Strings target_lines(Engine engine, const std::string& sql) {
        if (engine == Engine::Sqlite) return sqlite_lines(conn("dst").config.path, sql);
        return mariadb_lines("ZC_MARIADB_PORT", sql);
    }
};

zc_test::Bytes sync_args(const std::string& source_db, const std::string& target_db, bool apply) {
    return zc_test::msg().arr(6).str("src").str(source_db).str("dst").str(target_db).boolean(apply).boolean(false);
}

class InvisibleColumnsTransfer : public InvisibleColumnsCopy, public testing::WithParamInterface<CopyCase> {};

TEST_P(InvisibleColumnsTransfer, EveryValueArrives) {
    const auto c = GetParam();
    ZC_REQUIRE_DB(source_db, open_source());
    ZC_REQUIRE_DB(target_db, open_target(c.target, !c.create));

    auto report = call_as<TransferReport>(
        "transfer_data", transfer_args("src", source_db, "dst", target_db, {}, c.create, /*truncate=*/false));
    ASSERT_EQ(report.tables.size(), std::size(COPIED_TABLES));
    for (const auto& result : report.tables)
        EXPECT_EQ(result, (TableResult{.table = result.table,
                                       .rows = result.table == "versioned" ? 2u : 3u,
                                       .created = c.create,
                                       .error = {}}));
    EXPECT_EQ(report.total_rows, 14u);

    for (const auto& table : COPIED_TABLES) {
        SCOPED_TRACE(table.name);
        const auto select = std::string("SELECT ") + table.columns + " FROM ";
        const auto order = " ORDER BY id";
        EXPECT_EQ(target_lines(c.target, select + db::qualified_name(c.target, target_db, table.name) + order),
                  mariadb_lines("ZC_MARIADB_PORT",
                                select + db::qualified_name(Engine::MariaDb, source_db, table.name) + order));
    }
    // Structure sync finds the copy's columns as the source's, marks and
    // system versioning included.
    if (c.create || c.target == Engine::MariaDb) {
        EXPECT_EQ(call_as<SyncResult>("structure_sync", sync_args(source_db, target_db, false)).statements,
                  SCHEMAS_IN_SYNC);
    }

    // The children still reference the parents they did.
    const auto children = [](Engine engine, const std::string& database) {
        return "SELECT c.id, p.name FROM " + db::qualified_name(engine, database, "child") + " c JOIN " +
               db::qualified_name(engine, database, "parent") + " p ON p.id = c.parent_id ORDER BY c.id";
    };
    EXPECT_EQ(target_lines(c.target, children(c.target, target_db)), (Strings{"1\tp35", "2\tp10", "3\tp35"}));

    if (c.target == Engine::Sqlite) {
        // No row version is lost: each one's start too is a value there.
        // The copy writes a time as the grid shows it, with the fewest of 3
        // or 6 fraction digits that hold it, where the mariadb client always
        // prints 6; the start is the insert's time, which now and then falls
        // on a whole millisecond or second, so the client's text is cut the
        // same way.
        const std::string shown_start = "CASE WHEN MICROSECOND(rs) = 0 THEN LEFT(CAST(rs AS CHAR), 19) "
                                        "WHEN MICROSECOND(rs) % 1000 = 0 THEN LEFT(CAST(rs AS CHAR), 23) "
                                        "ELSE CAST(rs AS CHAR) END";
        EXPECT_EQ(target_lines(c.target, "SELECT id, v, rs, re FROM versioned ORDER BY id"),
                  mariadb_lines("ZC_MARIADB_PORT", "SELECT id, v, " + shown_start + ", re FROM " +
                                                       db::qualified_name(Engine::MariaDb, source_db, "versioned") +
                                                       " ORDER BY id"));
        return;
    }
    // Declared as the source declares them: invisible with their defaults
    // and numbering, and versioned, the copy's rows being the current ones
    // with no history.
    EXPECT_EQ(mariadb_lines("ZC_MARIADB_PORT", declared_columns_sql(target_db)),
              mariadb_lines("ZC_MARIADB_PORT", declared_columns_sql(source_db)));
    EXPECT_EQ(mariadb_lines("ZC_MARIADB_PORT", table_types_sql(target_db)),
              mariadb_lines("ZC_MARIADB_PORT", table_types_sql(source_db)));
    EXPECT_EQ(mariadb_lines("ZC_MARIADB_PORT", "SELECT COUNT(*) FROM " +
                                                   db::qualified_name(Engine::MariaDb, target_db, "versioned") +
                                                   " FOR SYSTEM_TIME ALL"),
              Strings{"2"});
    // A row inserted without the invisible columns takes their defaults
    // and the next number, as on the source.
    for (const auto& db : {source_db, target_db})
        execute("src", {"INSERT INTO " + db::qualified_name(Engine::MariaDb, db, "tagged") + " VALUES (4, 'd')",
                        "INSERT INTO " + db::qualified_name(Engine::MariaDb, db, "coded") + " VALUES (4, 'w')",
                        "INSERT INTO " + db::qualified_name(Engine::MariaDb, db, "parent") + " VALUES ('p36')"});
    for (const auto& table : {COPIED_TABLES[0], COPIED_TABLES[1], COPIED_TABLES[2]}) {
        SCOPED_TRACE(table.name);
        const auto last = [&](const std::string& db) {
            return mariadb_lines("ZC_MARIADB_PORT", std::string("SELECT ") + table.columns + " FROM " +
                                                        db::qualified_name(Engine::MariaDb, db, table.name) +
                                                        " ORDER BY id DESC LIMIT 1");
        };
        EXPECT_EQ(last(target_db), last(source_db));
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, InvisibleColumnsTransfer, testing::ValuesIn(COPY_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Structure sync creates the tables with their marks and system versioning
// on MariaDB, adds and changes a column's INVISIBLE mark, and refuses,
// naming them, the ROW START and ROW END columns it cannot add or change
// without changing the table's system versioning.
TEST_F(InvisibleColumnsCopy, StructureSyncCarriesTheMarks) {
    ZC_REQUIRE_DB(source_db, open_source());
    ZC_REQUIRE_DB(target_db, open_target(Engine::MariaDb, false));
    const auto s = db::quote_ident(source_db);
    const auto t = db::quote_ident(target_db);
    execute("src",
            {"CREATE TABLE " + s +
                 ".history (id INT PRIMARY KEY, rs TIMESTAMP(6) GENERATED ALWAYS AS ROW START INVISIBLE, re "
                 "TIMESTAMP(6) GENERATED ALWAYS AS ROW END INVISIBLE, PERIOD FOR SYSTEM_TIME (rs, re)) WITH SYSTEM "
                 "VERSIONING",
             "CREATE TABLE " + s + ".implicit (id INT PRIMARY KEY, v INT) WITH SYSTEM VERSIONING"});

    const auto created = call_as<SyncResult>("structure_sync", sync_args(source_db, target_db, true));
    EXPECT_EQ(created.errors, Strings{});
    EXPECT_EQ(created.applied, std::size(COPIED_TABLES) + 2);
    EXPECT_EQ(mariadb_lines("ZC_MARIADB_PORT", declared_columns_sql(target_db)),
              mariadb_lines("ZC_MARIADB_PORT", declared_columns_sql(source_db)));
    EXPECT_EQ(mariadb_lines("ZC_MARIADB_PORT", table_types_sql(target_db)),
              mariadb_lines("ZC_MARIADB_PORT", table_types_sql(source_db)));
    EXPECT_EQ(call_as<SyncResult>("structure_sync", sync_args(source_db, target_db, false)).statements,
              SCHEMAS_IN_SYNC);

    // The marks lost on the target, and system versioning dropped from two
    // tables (one keeping its two columns as ordinary ones).
    execute("dst",
            {"ALTER TABLE " + t + ".tagged DROP COLUMN secret",
             "ALTER TABLE " + t + ".coded MODIFY code INT NOT NULL DEFAULT 7",
             "ALTER TABLE " + t + ".parent MODIFY id INT NOT NULL AUTO_INCREMENT", "DROP TABLE " + t + ".versioned",
             "CREATE TABLE " + t +
                 ".versioned (id INT NOT NULL, v INT, rs TIMESTAMP(6) NOT NULL DEFAULT '2000-01-01', re "
                 "TIMESTAMP(6) NOT NULL DEFAULT '2000-01-01', PRIMARY KEY (id, re))",
             "DROP TABLE " + t + ".history", "CREATE TABLE " + t + ".history (id INT PRIMARY KEY)"});
    // What the refusals say of each column that takes part in system
    // versioning on the source only.
    const auto role = [](const char* name, const char* row) {
        return fmt::format("the system-versioning column `{}` (GENERATED ALWAYS AS ROW {})", name, row);
    };
    const auto not_changed = [&](const char* name, const char* row) {
        return fmt::format("column `versioned`.`{}` not changed — the source has {} where the target has the "
                           "ordinary column `{}`, and structure sync does not change a table's system versioning",
                           name, role(name, row), name);
    };
    const auto not_added = [&](const char* name, const char* row) {
        return fmt::format("column `history`.`{}` not added — {} comes only with the table's system versioning, "
                           "which structure sync does not add to a table the target holds",
                           name, role(name, row));
    };
    const Strings refusals = {not_changed("rs", "START"), not_changed("re", "END"), not_added("rs", "START"),
                              not_added("re", "END")};
    const Strings changes = {
        "ALTER TABLE " + t + ".`coded` MODIFY COLUMN `code` int(11) NOT NULL DEFAULT 7 INVISIBLE;",
        "ALTER TABLE " + t + ".`parent` MODIFY COLUMN `id` int(11) NOT NULL AUTO_INCREMENT INVISIBLE;",
        "ALTER TABLE " + t + ".`tagged` ADD COLUMN `secret` varchar(40) INVISIBLE;",
    };
    // The tables by name, as the catalogue lists them.
    const Strings script = {changes[0], "-- " + refusals[2], "-- " + refusals[3], changes[1],
                            changes[2], "-- " + refusals[0], "-- " + refusals[1]};
    const auto applied = call_as<SyncResult>("structure_sync", sync_args(source_db, target_db, true));
    EXPECT_EQ(applied.statements, script);
    EXPECT_EQ(applied.applied, changes.size());
    EXPECT_EQ(applied.errors, (Strings{refusals[2], refusals[3], refusals[0], refusals[1]}));

    // SELECT * leaves out on the target what it leaves out on the source.
    const auto marks = [](const std::string& database) {
        return "SELECT TABLE_NAME, COLUMN_NAME, EXTRA FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA = '" +
               database + "' AND TABLE_NAME IN ('tagged', 'coded', 'parent') ORDER BY TABLE_NAME, ORDINAL_POSITION";
    };
    EXPECT_EQ(mariadb_lines("ZC_MARIADB_PORT", marks(target_db)), mariadb_lines("ZC_MARIADB_PORT", marks(source_db)));
}

// SQLite has no INVISIBLE mark and keeps no row versions: such columns are
// added as ordinary ones there.
TEST_F(InvisibleColumnsCopy, StructureSyncAddsOrdinaryColumnsOnSqlite) {
    ZC_REQUIRE_DB(source_db, open_source());
    ASSERT_TRUE(open_sqlite("dst", {},
                            {"CREATE TABLE tagged (id INT NOT NULL PRIMARY KEY, name VARCHAR(40) NOT NULL)",
                             "CREATE TABLE versioned (id INT NOT NULL, v INT)"}));
    const auto result = call_as<SyncResult>("structure_sync", sync_args(source_db, "main", true));
    EXPECT_EQ(result.statements, (Strings{
                                     "-- new table: child",
                                     "CREATE TABLE IF NOT EXISTS `child` (`id` int(11) NOT NULL, `parent_id` int(11), "
                                     "PRIMARY KEY (`id`));",
                                     "-- new table: coded",
                                     "CREATE TABLE IF NOT EXISTS `coded` (`id` int(11) NOT NULL, `name` varchar(40), "
                                     "`code` int(11) NOT NULL, PRIMARY KEY (`id`));",
                                     "-- new table: parent",
                                     "CREATE TABLE IF NOT EXISTS `parent` (`id` int(11) NOT NULL, `name` varchar(40), "
                                     "PRIMARY KEY (`id`));",
                                     "ALTER TABLE `tagged` ADD COLUMN `secret` varchar(40);",
                                     "ALTER TABLE `versioned` ADD COLUMN `rs` timestamp(6);",
                                     "ALTER TABLE `versioned` ADD COLUMN `re` timestamp(6);",
                                 }));
    EXPECT_EQ(result.errors, Strings{});
    EXPECT_EQ(result.applied, 6u);
    EXPECT_EQ(sqlite_lines(conn("dst").config.path,
                           "SELECT m.name, p.name FROM sqlite_master m JOIN pragma_table_xinfo(m.name) p WHERE m.name "
                           "IN ('tagged', 'versioned') ORDER BY m.name, p.cid"),
              (Strings{"tagged\tid", "tagged\tname", "tagged\tsecret", "versioned\tid", "versioned\tv", "versioned\trs",
                       "versioned\tre"}));
}

} // namespace
} // namespace zeradeza_client::commands
