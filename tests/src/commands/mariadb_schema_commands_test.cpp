// The catalogue commands on both real MariaDB instances through the command
// table. The database's name carries a quote and a backslash and one table's
// name a backtick, so every name crosses the SQL as a literal or a quoted
// identifier and never as SQL.
#include "schema_command_fixture.hpp"

#include "db/sqltext/sql_quote.hpp"

#include <unistd.h>

#include <algorithm>
#include <tuple>

namespace zeradeza_client::commands {
namespace {

using db::catalog::ColumnInfo;
using db::catalog::ErColumn;
using db::catalog::ErModel;
using db::catalog::FkEdge;
using db::catalog::KeyVal;
using db::catalog::SchemaObject;
using db::catalog::ServerVars;
using db::catalog::TableMeta;
using Strings = std::vector<std::string>;

// One server the suite runs against. `name` ends up in the test's name and `port_key` goes to
// `mariadb()` in SetUp to pick the port.
struct Instance {
    const char* name;
    const char* port_key;
};

// Works on its own copy and orders by table, then column, so the order in which a command returns
// its edges is not part of the check. No two expected edges share both fields, so the result has
// one possible order.
std::vector<FkEdge> sorted(std::vector<FkEdge> edges) {
    std::sort(edges.begin(), edges.end(), [](const FkEdge& a, const FkEdge& b) {
        return std::tie(a.table, a.column) < std::tie(b.table, b.column);
    });
    return edges;
}

// Has to stay in the order `sorted()` produces, because vectors compare position by position. A
// composite key gives one edge per column: shipment's key on (order_id, line_no) appears as two
// rows, with line_no first by name although the key declares it second.
const std::vector<FkEdge> EDGES = {
    {.table = "customer", .column = "referrer_id", .ref_table = "customer", .ref_column = "id"},
    // Into the other database, whose table is not part of this one.
    {.table = "order_line", .column = "currency", .ref_table = "currency", .ref_column = "code"},
    {.table = "order_line", .column = "customer_id", .ref_table = "customer", .ref_column = "id"},
    {.table = "shipment", .column = "line_no", .ref_table = "order_line", .ref_column = "line_no"},
    {.table = "shipment", .column = "order_id", .ref_table = "order_line", .ref_column = "order_id"},
};

// Columns in declared order, expected from both describe_table and table_metadata. A NOT NULL
// column without a default has no default value at all, while a nullable one without a default
// reads as the text NULL. The MUL on referrer_id comes from the index InnoDB adds for the foreign
// key.
const std::vector<ColumnInfo> CUSTOMER_COLUMNS = {
    {.name = "id",
     .data_type = "int(10) unsigned",
     .nullable = false,
     .key = "PRI",
     .default_value = std::nullopt,
     .extra = "auto_increment"},
    {.name = "email",
     .data_type = "varchar(100)",
     .nullable = false,
     .key = "UNI",
     .default_value = std::nullopt,
     .extra = ""},
    // MariaDB reports a literal default as SQL text, quotes included.
    {.name = "nick", .data_type = "varchar(20)", .nullable = true, .key = "", .default_value = "''", .extra = ""},
    {.name = "referrer_id",
     .data_type = "int(10) unsigned",
     .nullable = true,
     .key = "MUL",
     .default_value = "NULL",
     .extra = ""},
};

// Every test builds both databases anew and drops them afterwards, so no test depends on what
// another one left behind.
class MariaDbSchemaCommands : public SchemaCommandTest, public ::testing::WithParamInterface<Instance> {
protected:
    void SetUp() override {
        ZC_REQUIRE_RECORD(record, mariadb("schema-mariadb", GetParam().port_key));
        ASSERT_TRUE(open(record));
        // The process id keeps test processes running at the same time out of each other's
        // databases. Tests within one process reuse the same names, which is why SetUp drops
        // before it creates.
        const std::string pid = std::to_string(::getpid());
        // In C++ source the two backslashes are one, so the name ends in o'k\x. Unescaped in a
        // string literal, the quote would end it early.
        m_db = "schema_cmd_" + pid + "_o'k\\x";
        m_ext = "schema_cmdx_" + pid;
        const auto db = db::quote_ident(m_db);
        const auto ext = db::quote_ident(m_ext);
        // The order matters. The old main database goes before the second one, since its
        // order_line references currency there and InnoDB refuses to drop a parent table. Parents
        // are created before children: currency and customer, then order_line, then shipment.
        // ANALYZE comes after the INSERT so that the row estimate is 3 and not an older statistic.
        execute({
            "DROP DATABASE IF EXISTS " + db,
            "DROP DATABASE IF EXISTS " + ext,
            "CREATE DATABASE " + db,
            "CREATE DATABASE " + ext,
            "CREATE TABLE " + ext + ".currency (code CHAR(3) NOT NULL PRIMARY KEY) ENGINE=InnoDB",
            "CREATE TABLE " + db +
                ".customer (id INT UNSIGNED NOT NULL AUTO_INCREMENT PRIMARY KEY, email VARCHAR(100) NOT NULL UNIQUE, "
                "nick VARCHAR(20) NULL DEFAULT '', referrer_id INT UNSIGNED NULL, FOREIGN KEY (referrer_id) "
                "REFERENCES customer(id)) ENGINE=InnoDB",
            "CREATE TABLE " + db +
                ".order_line (order_id INT NOT NULL, line_no INT NOT NULL, customer_id INT UNSIGNED NOT NULL, "
                "currency CHAR(3) NOT NULL, region VARCHAR(10), sku VARCHAR(10), PRIMARY KEY (order_id, line_no), "
                "UNIQUE KEY region_sku (region, sku), FOREIGN KEY (customer_id) REFERENCES customer(id), FOREIGN KEY "
                "(currency) REFERENCES " +
                ext + ".currency(code)) ENGINE=InnoDB",
            "CREATE TABLE " + db +
                ".shipment (order_id INT NOT NULL, line_no INT NOT NULL, FOREIGN KEY (order_id, line_no) "
                "REFERENCES order_line(order_id, line_no)) ENGINE=InnoDB",
            "CREATE TABLE " + db + "." + db::quote_ident("odd`name") + " (v INT) ENGINE=InnoDB",
            "CREATE VIEW " + db + ".big_customer AS SELECT id, email FROM " + db + ".customer",
            "INSERT INTO " + db + ".customer (email) VALUES ('a@x'), ('b@x'), ('c@x')",
            "ANALYZE TABLE " + db + ".customer",
        });
    }

    void TearDown() override {
        // GoogleTest runs TearDown even when SetUp stopped early, and the name is still empty if
        // that happened before it was set. The main database is dropped first, because its foreign
        // key into the second one would block the opposite order.
        if (!m_db.empty())
            execute({"DROP DATABASE IF EXISTS " + db::quote_ident(m_db),
                     "DROP DATABASE IF EXISTS " + db::quote_ident(m_ext)});
        close();
    }

    std::string m_db;
    std::string m_ext;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// `Instance`. Without it a failure would print the parameter as raw bytes.
void PrintTo(const Instance& instance, std::ostream* out) {
    *out << instance.name;
}

TEST_P(MariaDbSchemaCommands, DatabasesAndObjects) {
    // The server may hold other databases too, so the test looks for single names and does not
    // compare the whole list.
    const auto names = call_as<Strings>("list_databases", id_args());
    EXPECT_NE(std::find(names.begin(), names.end(), m_db), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), m_ext), names.end());
    for (const char* hidden : {"information_schema", "performance_schema", "mysql", "sys"})
        EXPECT_EQ(std::find(names.begin(), names.end(), hidden), names.end()) << hidden;

    // Views and tables come back in one list ordered by name: "odd`name" precedes "order_line"
    // because d sorts before r. Row estimates are compared only for the view, which has none, and
    // for customer, which was analyzed.
    const auto objects = call_as<std::vector<SchemaObject>>("list_objects", db_args(m_db));
    ASSERT_EQ(objects.size(), 5u);
    EXPECT_EQ(objects[0], (SchemaObject{.name = "big_customer", .kind = "view", .row_estimate = std::nullopt}));
    EXPECT_EQ(objects[1], (SchemaObject{.name = "customer", .kind = "table", .row_estimate = 3}));
    EXPECT_EQ(objects[2].name, "odd`name");
    EXPECT_EQ(objects[3].name, "order_line");
    EXPECT_EQ(objects[4].name, "shipment");
    EXPECT_TRUE(call_as<std::vector<SchemaObject>>("list_objects", db_args(m_db + "_none")).empty());
}

TEST_P(MariaDbSchemaCommands, SchemaMapHoldsTablesAndViews) {
    using Map = std::map<std::string, Strings>;
    // The view is listed like a table, and each column list keeps its declared order. The outer
    // container is a map, so the order of the tables is not checked.
    EXPECT_EQ(call_as<Map>("schema_map", db_args(m_db)),
              (Map{
                  {"big_customer", {"id", "email"}},
                  {"customer", {"id", "email", "nick", "referrer_id"}},
                  {"odd`name", {"v"}},
                  {"order_line", {"order_id", "line_no", "customer_id", "currency", "region", "sku"}},
                  {"shipment", {"order_id", "line_no"}},
              }));
}

TEST_P(MariaDbSchemaCommands, ColumnsAndForeignKeys) {
    EXPECT_EQ(call_as<std::vector<ColumnInfo>>("describe_table", table_args(m_db, "customer")), CUSTOMER_COLUMNS);
    // An unknown table gives an empty list and not an error, unlike table_ddl.
    EXPECT_TRUE(call_as<std::vector<ColumnInfo>>("describe_table", table_args(m_db, "missing")).empty());
    EXPECT_EQ(sorted(call_as<std::vector<FkEdge>>("foreign_keys", db_args(m_db))), EDGES);
}

TEST_P(MariaDbSchemaCommands, TableMetadata) {
    const auto table = call_as<TableMeta>("table_metadata", table_args(m_db, "customer"));
    EXPECT_EQ(table.name, "customer");
    EXPECT_EQ(table.kind, "table");
    EXPECT_EQ(table.engine, "InnoDB");
    EXPECT_EQ(table.row_estimate, 3);
    EXPECT_EQ(table.columns, CUSTOMER_COLUMNS);
    // `rfind` with position 0 can match only at the very start, so this is a prefix test. What
    // follows the opening parenthesis is left to the server.
    EXPECT_EQ(table.ddl.rfind("CREATE TABLE `customer` (", 0), 0u) << table.ddl;

    const auto view = call_as<TableMeta>("table_metadata", table_args(m_db, "big_customer"));
    EXPECT_EQ(view.kind, "view");
    EXPECT_EQ(view.engine, std::nullopt);
    EXPECT_EQ(view.row_estimate, std::nullopt);
    EXPECT_EQ(view.columns.size(), 2u);
    // The server puts its own clauses, such as the definer, ahead of the view's name, so the match
    // starts at the name and not at CREATE.
    EXPECT_NE(view.ddl.find("`big_customer` AS select"), std::string::npos) << view.ddl;

    // The failed DDL read of an unknown name is dropped, not reported.
    EXPECT_EQ(call_as<TableMeta>("table_metadata", table_args(m_db, "missing")),
              (TableMeta{.name = "missing",
                         .kind = "table",
                         .engine = std::nullopt,
                         .row_estimate = std::nullopt,
                         .columns = {},
                         .ddl = ""}));
}

TEST_P(MariaDbSchemaCommands, ErModelMarksKeysAndKeepsEveryEdge) {
    const auto model = call_as<ErModel>("er_model", db_args(m_db));
    // The five objects less the view. It is an ASSERT because the lines below index into the
    // vector.
    ASSERT_EQ(model.tables.size(), 4u) << "the view is left out";
    EXPECT_EQ(model.tables[0].name, "customer");
    // The two flags are separate: id is the primary key and still has `unique` false, while email
    // has it true through its own single-column key.
    EXPECT_EQ(
        model.tables[0].columns,
        (std::vector<ErColumn>{
            {.name = "id", .data_type = "int(10) unsigned", .nullable = false, .pk = true, .unique = false},
            {.name = "email", .data_type = "varchar(100)", .nullable = false, .pk = false, .unique = true},
            {.name = "nick", .data_type = "varchar(20)", .nullable = true, .pk = false, .unique = false},
            {.name = "referrer_id", .data_type = "int(10) unsigned", .nullable = true, .pk = false, .unique = false},
        }));
    EXPECT_EQ(model.tables[1].name, "odd`name");
    EXPECT_EQ(model.tables[2].name, "order_line");
    const auto& lines = model.tables[2].columns;
    ASSERT_EQ(lines.size(), 6u);
    // Both halves of the key (order_id, line_no) are marked, not just the first.
    EXPECT_TRUE(lines[0].pk && lines[1].pk);
    EXPECT_FALSE(lines[0].unique);
    // Members of a composite unique key are not one-to-one targets.
    EXPECT_FALSE(lines[4].unique || lines[5].unique);
    EXPECT_EQ(model.tables[3].name, "shipment");
    // The edge to currency stays in the model although `tables` has no entry of that name, so a
    // reader of the model has to cope with a target it cannot find.
    EXPECT_EQ(sorted(model.edges), EDGES);

    EXPECT_EQ(call_as<ErModel>("er_model", db_args(m_db + "_none")), ErModel{});
}

TEST_P(MariaDbSchemaCommands, StatusAndVariables) {
    const auto vars = call_as<ServerVars>("server_vars", id_args());
    // Checks for presence only, since the values differ between servers and change while they run.
    auto has = [](const std::vector<KeyVal>& list, const char* name) {
        return std::any_of(list.begin(), list.end(), [&](const KeyVal& kv) { return kv.name == name; });
    };
    EXPECT_TRUE(has(vars.status, "Uptime"));
    EXPECT_TRUE(has(vars.variables, "version"));
}

TEST_P(MariaDbSchemaCommands, TableDdl) {
    const auto table = call_as<std::string>("table_ddl", table_args(m_db, "customer"));
    EXPECT_EQ(table.rfind("CREATE TABLE `customer` (", 0), 0u) << table;
    const auto odd = call_as<std::string>("table_ddl", table_args(m_db, "odd`name"));
    // Inside a quoted identifier a backtick is written twice, so odd`name reads as `odd``name` in
    // the DDL.
    EXPECT_EQ(odd.rfind("CREATE TABLE `odd``name` (", 0), 0u) << odd;
    const auto view = call_as<std::string>("table_ddl", table_args(m_db, "big_customer"));
    EXPECT_NE(view.find("`big_customer` AS select"), std::string::npos) << view;

    // Here the server's failure reaches the caller, whereas table_metadata answers the same
    // unknown name with an empty `ddl`.
    const auto error = call_error("table_ddl", table_args(m_db, "missing"));
    EXPECT_EQ(error.rfind("command failed: ", 0), 0u) << error;
    // The match begins at the table's name, which keeps the quote and backslash in the database's
    // name out of the comparison.
    EXPECT_NE(error.find("missing' doesn't exist"), std::string::npos) << error;
}

TEST_P(MariaDbSchemaCommands, OverlappingCallsOnOneConnectionAnswerAlike) {
    // Only this test's database is read: other tests add and drop databases meanwhile.
    const std::vector<Call> calls = {
        {"list_objects", db_args(m_db)},
        {"describe_table", table_args(m_db, "customer")},
        {"er_model", db_args(m_db)},
        {"table_metadata", table_args(m_db, "big_customer")},
        {"foreign_keys", db_args(m_db)},
        {"schema_map", db_args(m_db)},
        {"table_ddl", table_args(m_db, "shipment")},
    };
    // Each command is in the batch twice, so it also overlaps with itself. With 7 calls, the
    // answers to er_model are at 2 and 9, that is `i` and `i + calls.size()`.
    std::vector<Call> twice = calls;
    twice.insert(twice.end(), calls.begin(), calls.end());
    const auto together = call_together(twice);
    for (std::size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(calls[i].command);
        // The reference answer is taken by itself after the batch has finished. Nothing writes to
        // the database in between, so all three results have to be equal.
        const auto alone = call(calls[i].command, calls[i].args);
        ASSERT_TRUE(alone) << alone.error().display();
        for (const auto& result : {together[i], together[i + calls.size()]}) {
            ASSERT_TRUE(result) << result.error().display();
            EXPECT_EQ(*result, *alone);
        }
    }
}

// The last argument turns `name` into the test's suffix. GoogleTest accepts only letters, digits
// and underscores there, and the names have to differ from each other.
INSTANTIATE_TEST_SUITE_P(Servers, MariaDbSchemaCommands,
                         ::testing::Values(Instance{"MariaDb3306", "ZC_MARIADB_PORT"},
                                           Instance{"ZeradEza3307", "ZC_ZERADEZA_PORT"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zeradeza_client::commands
