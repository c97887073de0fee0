// The catalogue commands on the real ClickHouse server through the command
// table. Debian's server lacks system.tables.total_rows, the position column
// of system.columns and INFORMATION_SCHEMA: the commands must answer the same
// records there as on a server that has them.
#include "schema_command_fixture.hpp"

#include "db/sqltext/sql_quote.hpp"

#include <unistd.h>

#include <algorithm>

namespace zeradeza_client::commands {
namespace {

using db::catalog::ColumnInfo;
using db::catalog::ErModel;
using db::catalog::FkEdge;
using db::catalog::SchemaObject;
using db::catalog::ServerVars;
using db::catalog::TableMeta;
using model::Engine;
using Strings = std::vector<std::string>;

// Runs catalogue commands against a small database that SetUp builds afresh for each test and
// TearDown drops. A test names a command as a string, passes it encoded arguments and compares the
// decoded answer with what SetUp created: two tables, one view and two rows. The expected names,
// column order and row count all lead back to the statements in SetUp, so a change there has to be
// carried into the tests. They share the database name in m_db, which is set once the connection
// is open.
class ClickHouseSchemaCommands : public SchemaCommandTest {
protected:
    void SetUp() override {
        ZC_REQUIRE_RECORD(record, clickhouse("schema-clickhouse"));
        ASSERT_TRUE(open(record));
        // Set after open has succeeded, so the name stays empty when there is no connection. The
        // process id keeps test processes that run side by side apart: process 4711 works in
        // schema_cmd_4711.
        m_db = "schema_cmd_" + std::to_string(::getpid());
        const auto db = db::quote_ident(m_db);
        // The drop clears what an earlier process with the same id may have left, and events has
        // to exist before the view that reads it. The insert leaves out name and score, so both
        // rows take NULL and 1.5. Its two days fall in two partitions and so in separate parts: a
        // row count of 2 has to add up more than one part.
        execute({
            "DROP DATABASE IF EXISTS " + db,
            "CREATE DATABASE " + db,
            // The primary key is shorter than the sorting key.
            "CREATE TABLE " + db +
                ".events (id UInt64, day Date, name Nullable(String), score Float64 DEFAULT 1.5) ENGINE = "
                "MergeTree() PARTITION BY day ORDER BY (id, day) PRIMARY KEY id",
            "CREATE TABLE " + db + ".plain (x String) ENGINE = TinyLog",
            "CREATE VIEW " + db + ".recent AS SELECT id FROM " + db + ".events",
            "INSERT INTO " + db + ".events (id, day) VALUES (1, '2020-01-01'), (2, '2020-01-02')",
        });
    }

    // GoogleTest calls this even when SetUp failed, so an empty m_db means there is nothing to
    // drop.
    void TearDown() override {
        if (!m_db.empty()) execute({"DROP DATABASE IF EXISTS " + db::quote_ident(m_db)});
        close();
    }

    std::string m_db;
};

// A server may hold further databases, so the test looks for single names instead of comparing the
// whole list.
TEST_F(ClickHouseSchemaCommands, DatabasesLeaveOutSystemOnes) {
    const auto names = call_as<Strings>("list_databases", id_args());
    EXPECT_NE(std::find(names.begin(), names.end(), m_db), names.end());
    // Both spellings are listed because ClickHouse database names are case sensitive.
    for (const char* hidden : {"default", "system", "information_schema", "INFORMATION_SCHEMA"})
        EXPECT_EQ(std::find(names.begin(), names.end(), hidden), names.end()) << hidden;
}

// Objects are checked by index, so they must come as events, plain, recent. A view has no row
// estimate: nullopt, not 0.
TEST_F(ClickHouseSchemaCommands, ObjectsAndMetadata) {
    const auto objects = call_as<std::vector<SchemaObject>>("list_objects", db_args(m_db));
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0], (SchemaObject{.name = "events", .kind = "table", .row_estimate = 2}));
    EXPECT_EQ(objects[1].name, "plain");
    EXPECT_EQ(objects[2], (SchemaObject{.name = "recent", .kind = "view", .row_estimate = std::nullopt}));

    EXPECT_EQ(call_as<TableMeta>("table_metadata", table_args(m_db, "events")).row_estimate, 2);
    const auto view = call_as<TableMeta>("table_metadata", table_args(m_db, "recent"));
    EXPECT_EQ(view.kind, "view");
    EXPECT_EQ(view.engine, "View");
    // rfind with start 0 can match at index 0 alone, which makes it a prefix test.
    EXPECT_EQ(view.ddl.rfind("CREATE VIEW", 0), 0u) << view.ddl;
    // An unknown table is no error for this command: the record carries the asked name, the kind
    // "table" and nothing more. table_ddl fails for the same name.
    const auto missing = call_as<TableMeta>("table_metadata", table_args(m_db, "missing"));
    EXPECT_EQ(missing, (TableMeta{.name = "missing",
                                  .kind = "table",
                                  .engine = std::nullopt,
                                  .row_estimate = std::nullopt,
                                  .columns = {},
                                  .ddl = ""}));
}

// The vectors compare in order, and id before day is not alphabetical, so sorting columns by name
// would fail. Only id has the key PRI, although day is in the sorting key too.
TEST_F(ClickHouseSchemaCommands, ColumnsAndModelInDefinedOrder) {
    EXPECT_EQ(
        call_as<std::vector<ColumnInfo>>("describe_table", table_args(m_db, "events")),
        (std::vector<ColumnInfo>{
            {.name = "id", .data_type = "UInt64", .nullable = false, .key = "PRI", .default_value = {}, .extra = ""},
            {.name = "day", .data_type = "Date", .nullable = false, .key = "", .default_value = {}, .extra = ""},
            {.name = "name",
             .data_type = "Nullable(String)",
             .nullable = true,
             .key = "",
             .default_value = {},
             .extra = ""},
            {.name = "score",
             .data_type = "Float64",
             .nullable = false,
             .key = "",
             .default_value = "1.5",
             .extra = "DEFAULT"},
        }));
    const auto model = call_as<ErModel>("er_model", db_args(m_db));
    ASSERT_EQ(model.tables.size(), 2u) << "the view is left out";
    EXPECT_EQ(model.tables[0].name, "events");
    EXPECT_TRUE(model.tables[0].columns[0].pk);
    EXPECT_FALSE(model.tables[0].columns[1].pk);
    EXPECT_TRUE(model.tables[0].columns[2].nullable);
    // Not even the primary key counts as unique, since ClickHouse accepts several rows with the
    // same key.
    for (const auto& column : model.tables[0].columns)
        EXPECT_FALSE(column.unique) << column.name;
    EXPECT_TRUE(model.edges.empty());
}

TEST_F(ClickHouseSchemaCommands, SchemaMap) {
    const auto map = call_as<std::map<std::string, Strings>>("schema_map", db_args(m_db));
    EXPECT_EQ(map.at("plain"), Strings{"x"});
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas.
    EXPECT_EQ(map.at("events"), (Strings{"id", "day", "name", "score"}));
}

TEST_F(ClickHouseSchemaCommands, NoForeignKeys) {
    EXPECT_TRUE(call_as<std::vector<FkEdge>>("foreign_keys", db_args(m_db)).empty());
    // Nothing is asked, so even a database that does not exist has none.
    EXPECT_TRUE(call_as<std::vector<FkEdge>>("foreign_keys", db_args(m_db + "_none")).empty());
}

TEST_F(ClickHouseSchemaCommands, MetricsAndSettings) {
    const auto vars = call_as<ServerVars>("server_vars", id_args());
    EXPECT_FALSE(vars.status.empty());
    // Names must ascend; equal neighbours would still pass.
    EXPECT_TRUE(std::is_sorted(vars.status.begin(), vars.status.end(),
                               [](const auto& a, const auto& b) { return a.name < b.name; }));
    EXPECT_TRUE(std::any_of(vars.variables.begin(), vars.variables.end(),
                            [](const auto& kv) { return kv.name == "max_threads"; }));
}

// The name appears without backticks because schema_cmd_ and digits need no quoting.
TEST_F(ClickHouseSchemaCommands, DdlIsTheFirstColumn) {
    const auto table = call_as<std::string>("table_ddl", table_args(m_db, "events"));
    EXPECT_EQ(table.rfind("CREATE TABLE " + m_db + ".events", 0), 0u) << table;
    const auto view = call_as<std::string>("table_ddl", table_args(m_db, "recent"));
    EXPECT_EQ(view.rfind("CREATE VIEW " + m_db + ".recent", 0), 0u) << view;
    // The status this server answers for an unknown table varies by version.
    EXPECT_EQ(call_error("table_ddl", table_args(m_db, "missing")).rfind("command failed: ClickHouse ", 0), 0u);
}

} // namespace
} // namespace zeradeza_client::commands
