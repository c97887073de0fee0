// The catalogue statements of the MySQL-protocol engines against both real
// MariaDB instances, and the records their answers map to.
#include "catalogue_answers.hpp"
#include "db/catalog/column_catalogue.hpp"
#include "db/catalog/create_table_sql.hpp"
#include "db/catalog/er_model_reader.hpp"
#include "db/catalog/object_catalogue.hpp"
#include "db/catalog/server_catalogue.hpp"
#include "db/catalog/server_set_columns.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "support/ascii_case.hpp"

#include "zc_test/test_env.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>

namespace zeradeza_client::db::catalog {
namespace {

using model::Engine;
using zc_schema_test::Answer;
using zc_schema_test::first_row;
using zc_schema_test::first_row_answer;
using zc_schema_test::mariadb_answer;
using zc_schema_test::mariadb_answers;

// One server the suite runs against. The port is not stored here but the name of the environment
// variable that holds it, so the table of instances can be a constant while the servers move. The
// engine is the tag that the statements and mappers are given for it.
struct MariaDbInstance {
    const char* name;
    const char* port_key;
    Engine engine;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a failure would show the parameter as raw bytes instead of the server's name.
void PrintTo(const MariaDbInstance& instance, std::ostream* out) {
    *out << instance.name;
}

// Each test runs once per server, and each run creates its own pair of databases and drops them
// again. The second database exists so that a foreign key can cross from one to the other.
class MariaDbCatalogue : public ::testing::TestWithParam<MariaDbInstance> {
protected:
    void SetUp() override {
        // These lines come before m_db is set: whichever of them ends SetUp early leaves the name
        // empty, and TearDown then has nothing to drop.
        ZC_REQUIRE_ENV(host, "ZC_MARIADB_HOST");
        ZC_REQUIRE_ENV(port, GetParam().port_key);
        ZC_REQUIRE_ENV(user, "ZC_MARIADB_USER");
        ZC_REQUIRE_ENV(tls_user, "ZC_MARIADB_TLS_USER");
        ZC_REQUIRE_ENV(password, "ZC_MARIADB_PASSWORD");
        m_engine = GetParam().engine;
        m_options.host = host;
        // The value has to be a decimal port number; std::stoi throws on text that does not start
        // with a number, and the test then fails in SetUp.
        m_options.port = static_cast<std::uint16_t>(std::stoi(port));
        m_options.user = user;
        m_options.password = password;
        m_options.engine = m_engine;
        // Plain connections are the base for the suite. The identity test switches TLS on in a
        // copy, with the separate user kept in m_tls_user.
        m_options.tls = mysql::TlsMode::Disabled;
        m_tls_user = tls_user;

        const std::string suffix = std::to_string(::getpid());
        // Both servers are tested from one process and so get the same names, which does not
        // matter because the databases live on different servers. The process id keeps apart two
        // runs against the same server.
        m_db = "schema_cat_" + suffix;
        m_ext = "schema_ext_" + suffix;
        const auto db = quote_ident(m_db);
        const auto ext = quote_ident(m_ext);
        // The order is forced by the foreign keys: currency must exist before order_line refers to
        // it, customer before order_line, and order_line before shipment. For the same reason the
        // old databases are dropped with the referring one first. ANALYZE comes after the insert,
        // since it refreshes the statistics from which the row estimate of 3 is read.
        run({
            "DROP DATABASE IF EXISTS " + db,
            "DROP DATABASE IF EXISTS " + ext,
            "CREATE DATABASE " + db,
            "CREATE DATABASE " + ext,
            "CREATE TABLE " + ext + ".currency (code CHAR(3) NOT NULL PRIMARY KEY) ENGINE=InnoDB",
            // A self-reference, a single-column unique key and defaults of
            // every shape.
            "CREATE TABLE " + db +
                ".customer (id INT UNSIGNED NOT NULL AUTO_INCREMENT PRIMARY KEY, email VARCHAR(100) NOT NULL UNIQUE, "
                "nick VARCHAR(20) NULL DEFAULT '', referrer_id INT UNSIGNED NULL, FOREIGN KEY (referrer_id) "
                "REFERENCES customer(id)) ENGINE=InnoDB",
            // A composite primary key, a composite unique key and a foreign
            // key into another database.
            "CREATE TABLE " + db +
                ".order_line (order_id INT NOT NULL, line_no INT NOT NULL, customer_id INT UNSIGNED NOT NULL, "
                "currency CHAR(3) NOT NULL, region VARCHAR(10), sku VARCHAR(10), PRIMARY KEY (order_id, line_no), "
                "UNIQUE KEY region_sku (region, sku), FOREIGN KEY (customer_id) REFERENCES customer(id), FOREIGN KEY "
                "(currency) REFERENCES " +
                ext + ".currency(code)) ENGINE=InnoDB",
            // A two-column foreign key.
            "CREATE TABLE " + db +
                ".shipment (order_id INT NOT NULL, line_no INT NOT NULL, FOREIGN KEY (order_id, line_no) "
                "REFERENCES order_line(order_id, line_no)) ENGINE=InnoDB",
            "CREATE VIEW " + db + ".big_customer AS SELECT id, email FROM " + db + ".customer",
            "INSERT INTO " + db + ".customer (email) VALUES ('a@x'), ('b@x'), ('c@x')",
            "ANALYZE TABLE " + db + ".customer",
        });
    }

    void TearDown() override {
        if (m_db.empty()) return;
        // The referring database goes first. InnoDB does not drop a table that a foreign key from
        // another database still points to, so removing the currency table while order_line exists
        // would fail.
        run({"DROP DATABASE IF EXISTS " + quote_ident(m_db), "DROP DATABASE IF EXISTS " + quote_ident(m_ext)});
    }

    // There is one answer for each statement, and the first refusal is reported. ASSERT leaves
    // just this helper: a test that calls run goes on afterwards, and what it checks next will
    // then usually fail as well.
    void run(std::vector<std::string> statements) {
        for (const auto& answer : mariadb_answers(m_options, statements))
            ASSERT_TRUE(answer.has_value()) << answer.error();
    }

    // For statements that must succeed. A refusal is recorded with the statement's text, and empty
    // rows are returned so that the mapper can still run; a test that indexes into the records
    // checks their number first.
    model::QueryRows fetch(const std::string& sql) {
        auto answer = mariadb_answer(m_options, sql);
        EXPECT_TRUE(answer.has_value()) << sql << ": " << answer.error();
        return answer.value_or(model::QueryRows{});
    }

    Engine m_engine = Engine::MariaDb;
    // The options for plain sessions, without a database, so the statements have to name the
    // schema they ask about. Tests that need other settings change a copy.
    mysql::MySqlConnectOptions m_options;
    std::string m_tls_user;
    std::string m_db;
    std::string m_ext;
};

TEST_P(MariaDbCatalogue, DatabasesLeaveOutSystemSchemas) {
    // Each statement's own order: the schemata table compares its names
    // without case (for ASCII names as their upper-case forms, so '_' comes
    // after the letters), while SHOW DATABASES lists them byte by byte.
    using Order = bool (*)(const std::string&, const std::string&);
    // A lambda without captures converts to a function pointer, which gives both orders one type
    // so that they fit in the list of pairs below. The orders differ for names such as schema_x
    // and schemas: in upper case '_' (95) comes after 'S' (83), so schemas is first; byte by byte
    // '_' (95) comes before 's' (115), so schema_x is first.
    const Order without_case = [](const std::string& a, const std::string& b) {
        return support::ascii_upper(a) < support::ascii_upper(b);
    };
    const Order by_bytes = [](const std::string& a, const std::string& b) { return a < b; };
    // The fallback statement goes through the same mapper and the same checks, so it must hide the
    // same system schemas and differ in order alone.
    for (const auto& [sql, order] :
         {std::pair{*databases_sql(m_engine), without_case}, std::pair{*databases_fallback_sql(m_engine), by_bytes}}) {
        SCOPED_TRACE(sql);
        const auto names = databases_from_rows(m_engine, fetch(sql));
        // Both names must be there before the absence of the system schemas means anything, since
        // an empty list would pass those checks too.
        EXPECT_NE(std::find(names.begin(), names.end(), m_db), names.end());
        EXPECT_NE(std::find(names.begin(), names.end(), m_ext), names.end());
        for (const char* hidden : {"information_schema", "performance_schema", "mysql", "sys"})
            EXPECT_EQ(std::find(names.begin(), names.end(), hidden), names.end()) << hidden;
        EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), order));
    }
}

TEST_P(MariaDbCatalogue, ObjectsWithKindsAndEstimates) {
    const auto objects = objects_from_rows(fetch(objects_sql(Quoting::default_mode(m_engine), m_db)));
    // The three tables and the view in name order, not grouped by kind. The currency table must
    // not show up, because it belongs to the other database.
    ASSERT_EQ(objects.size(), 4u);
    EXPECT_EQ(objects[0], (SchemaObject{.name = "big_customer", .kind = "view", .row_estimate = std::nullopt}));
    EXPECT_EQ(objects[1].name, "customer");
    EXPECT_EQ(objects[1].kind, "table");
    // The estimate comes from InnoDB's statistics and not from a count; it is exact here because
    // the table is tiny and SetUp analysed it after the insert. The tables without rows are not
    // checked for an estimate.
    EXPECT_EQ(objects[1].row_estimate, 3);
    EXPECT_EQ(objects[2].name, "order_line");
    EXPECT_EQ(objects[3].name, "shipment");
    // An unknown schema is an empty answer and not an error. The space in the name also shows that
    // it is sent as a quoted value.
    EXPECT_TRUE(objects_from_rows(fetch(objects_sql(Quoting::default_mode(m_engine), "schema_no such db"))).empty());
}

TEST_P(MariaDbCatalogue, SchemaMapHoldsTablesAndViews) {
    const auto map = schema_map_from_rows(fetch(schema_map_sql(Quoting::default_mode(m_engine), m_db)));
    // Comparing the whole map also proves that nothing else is in it, such as the currency table
    // next door. The columns are in declaration order: by name, customer_id would lead in
    // order_line.
    const SchemaMap expected = {
        {"big_customer", {"id", "email"}},
        {"customer", {"id", "email", "nick", "referrer_id"}},
        {"order_line", {"order_id", "line_no", "customer_id", "currency", "region", "sku"}},
        {"shipment", {"order_id", "line_no"}},
    };
    EXPECT_EQ(map, expected);
}

TEST_P(MariaDbCatalogue, ColumnsAsTheServerReportsThem) {
    const auto columns =
        columns_from_rows(m_engine, fetch(columns_sql(Quoting::default_mode(m_engine), m_db, "customer")));
    ASSERT_EQ(columns.size(), 4u);
    // The type is the server's own spelling: INT UNSIGNED was declared without a width and comes
    // back as int(10) unsigned. The counter shows in the extra field and not as a default.
    EXPECT_EQ(columns[0], (ColumnInfo{.name = "id",
                                      .data_type = "int(10) unsigned",
                                      .nullable = false,
                                      .key = "PRI",
                                      .default_value = std::nullopt,
                                      .extra = "auto_increment"}));
    EXPECT_EQ(columns[1], (ColumnInfo{.name = "email",
                                      .data_type = "varchar(100)",
                                      .nullable = false,
                                      .key = "UNI",
                                      .default_value = std::nullopt,
                                      .extra = ""}));
    // MariaDB reports a literal default as SQL text, so the empty string
    // arrives quoted; it is present either way, never absent.
    EXPECT_EQ(columns[2], (ColumnInfo{.name = "nick",
                                      .data_type = "varchar(20)",
                                      .nullable = true,
                                      .key = "",
                                      .default_value = "''",
                                      .extra = ""}));
    // Nobody declared an index on referrer_id. InnoDB creates one for the foreign key, and the
    // catalogue marks its column MUL.
    EXPECT_EQ(columns[3].key, "MUL");
    EXPECT_TRUE(columns[3].nullable);

    const auto composite =
        columns_from_rows(m_engine, fetch(columns_sql(Quoting::default_mode(m_engine), m_db, "order_line")));
    ASSERT_EQ(composite.size(), 6u);
    // Both members of the composite primary key carry PRI. Column 4 is region, the first in
    // region_sku: a unique key of several columns gives its leading column MUL and not UNI,
    // because one region may occur more than once.
    EXPECT_EQ(composite[0].key, "PRI");
    EXPECT_EQ(composite[1].key, "PRI");
    EXPECT_EQ(composite[4].key, "MUL");

    // A table that does not exist has no columns, and the statement still succeeds; whoever needs
    // to tell a missing table from others has to ask for its kind.
    EXPECT_TRUE(columns_from_rows(m_engine, fetch(columns_sql(Quoting::default_mode(m_engine), m_db, "schema_missing")))
                    .empty());
}

TEST_P(MariaDbCatalogue, ForeignKeysOneRecordPerColumn) {
    // The records are sorted by column before they are compared, so this test does not depend on
    // the order in which the server lists the keys of a table.
    auto table_keys = [&](const char* table) {
        auto keys =
            table_foreign_keys_from_rows(fetch(*table_foreign_keys_sql(Quoting::default_mode(m_engine), m_db, table)));
        std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.column < b.column; });
        return keys;
    };
    EXPECT_EQ(table_keys("customer"),
              (std::vector<ForeignKey>{{.column = "referrer_id", .ref_table = "customer", .ref_column = "id"}}));
    // The record holds the name of the referenced table without its database, so the key to
    // currency looks no different from one within the schema. The test of whole constraints below
    // covers the form that keeps the database.
    EXPECT_EQ(table_keys("order_line"),
              (std::vector<ForeignKey>{{.column = "currency", .ref_table = "currency", .ref_column = "code"},
                                       {.column = "customer_id", .ref_table = "customer", .ref_column = "id"}}));
    // The one key over two columns gives two records, and nothing in them says that they belong
    // together.
    EXPECT_EQ(table_keys("shipment"),
              (std::vector<ForeignKey>{{.column = "line_no", .ref_table = "order_line", .ref_column = "line_no"},
                                       {.column = "order_id", .ref_table = "order_line", .ref_column = "order_id"}}));

    auto edges = all_foreign_keys_from_rows(fetch(*all_foreign_keys_sql(Quoting::default_mode(m_engine), m_db)));
    // std::tie compares the table first and the column second. Five edges result: one from
    // customer, two from order_line, and two from the single key of shipment.
    std::sort(edges.begin(), edges.end(),
              [](const auto& a, const auto& b) { return std::tie(a.table, a.column) < std::tie(b.table, b.column); });
    // The edge into the other database stays although its table is not here.
    EXPECT_EQ(edges,
              (std::vector<FkEdge>{
                  {.table = "customer", .column = "referrer_id", .ref_table = "customer", .ref_column = "id"},
                  {.table = "order_line", .column = "currency", .ref_table = "currency", .ref_column = "code"},
                  {.table = "order_line", .column = "customer_id", .ref_table = "customer", .ref_column = "id"},
                  {.table = "shipment", .column = "line_no", .ref_table = "order_line", .ref_column = "line_no"},
                  {.table = "shipment", .column = "order_id", .ref_table = "order_line", .ref_column = "order_id"},
              }));
}

TEST_P(MariaDbCatalogue, ForeignKeysWholeAcrossDatabases) {
    const auto quoting = Quoting::default_mode(m_engine);
    // Groups the columns of a key into one constraint. The scope chooses the side to look from:
    // Held gives the keys of the database's own tables, and the other value the keys in other
    // databases that point into it. The result is not sorted here, so the order of the statement
    // itself is tested.
    auto keys_of = [&](const std::string& database, KeyScope scope = KeyScope::Held) {
        return foreign_key_constraints_from_rows(m_engine,
                                                 fetch(*foreign_key_constraints_sql(quoting, database, scope)));
    };
    // SetUp names no constraints, so InnoDB numbers them per table in the order of declaration: in
    // order_line the key to customer is _ibfk_1 and the key to currency _ibfk_2. The same record
    // is expected from both sides, as a key held by m_db and as one that points into m_ext.
    const ForeignKeyConstraint currency{.name = "order_line_ibfk_2",
                                        .database = m_db,
                                        .table = "order_line",
                                        .columns = {"currency"},
                                        .ref_database = m_ext,
                                        .ref_table = "currency",
                                        .ref_columns = {"code"}};
    EXPECT_EQ(keys_of(m_db), (std::vector<ForeignKeyConstraint>{
                                 {.name = "customer_ibfk_1",
                                  .database = m_db,
                                  .table = "customer",
                                  .columns = {"referrer_id"},
                                  .ref_database = m_db,
                                  .ref_table = "customer",
                                  .ref_columns = {"id"}},
                                 {.name = "order_line_ibfk_1",
                                  .database = m_db,
                                  .table = "order_line",
                                  .columns = {"customer_id"},
                                  .ref_database = m_db,
                                  .ref_table = "customer",
                                  .ref_columns = {"id"}},
                                 currency,
                                 // Its columns in key order, not by name.
                                 {.name = "shipment_ibfk_1",
                                  .database = m_db,
                                  .table = "shipment",
                                  .columns = {"order_id", "line_no"},
                                  .ref_database = m_db,
                                  .ref_table = "order_line",
                                  .ref_columns = {"order_id", "line_no"}},
                             }));
    // The self-reference of customer and the keys among the tables of m_db do not count as coming
    // from elsewhere, although they do point into m_db.
    EXPECT_TRUE(keys_of(m_db, KeyScope::ReferencingFromElsewhere).empty());
    // The other database holds no keys, but one of its tables is referenced
    // from here.
    EXPECT_TRUE(keys_of(m_ext).empty());
    EXPECT_EQ(keys_of(m_ext, KeyScope::ReferencingFromElsewhere), (std::vector<ForeignKeyConstraint>{currency}));
    EXPECT_TRUE(keys_of(m_db + "_none").empty());
}

TEST_P(MariaDbCatalogue, ErTablesLeaveOutViewsAndMarkKeys) {
    // No extra statement is needed for unique columns on these engines: the rows of the column
    // statement already mark them, as email shows below.
    EXPECT_EQ(er_unique_sql(m_engine), std::nullopt);
    const auto tables = er_tables_from_rows(m_engine, fetch(er_columns_sql(Quoting::default_mode(m_engine), m_db)), {});
    // The view big_customer is left out. The tables come in name order without a sorting step, so
    // the order is that of the statement.
    ASSERT_EQ(tables.size(), 3u);
    EXPECT_EQ(tables[0].name, "customer");
    EXPECT_EQ(
        tables[0].columns,
        (std::vector<ErColumn>{
            {.name = "id", .data_type = "int(10) unsigned", .nullable = false, .pk = true, .unique = false},
            {.name = "email", .data_type = "varchar(100)", .nullable = false, .pk = false, .unique = true},
            {.name = "nick", .data_type = "varchar(20)", .nullable = true, .pk = false, .unique = false},
            {.name = "referrer_id", .data_type = "int(10) unsigned", .nullable = true, .pk = false, .unique = false},
        }));
    EXPECT_EQ(tables[1].name, "order_line");
    ASSERT_EQ(tables[1].columns.size(), 6u);
    // Each member of a composite primary key is marked, so more than one column of a table can
    // have pk set.
    EXPECT_TRUE(tables[1].columns[0].pk && tables[1].columns[1].pk);
    // Members of a composite unique key are not one-to-one targets.
    EXPECT_FALSE(tables[1].columns[4].unique);
    EXPECT_FALSE(tables[1].columns[5].unique);
    EXPECT_EQ(tables[2].name, "shipment");

    EXPECT_TRUE(
        er_tables_from_rows(m_engine, fetch(er_columns_sql(Quoting::default_mode(m_engine), m_db + "_none")), {})
            .empty());
}

// Generated columns as the catalogue's EXTRA marks them, VIRTUAL and
// STORED alike; a column the server stamps on UPDATE or fills by default is
// none.
TEST_P(MariaDbCatalogue, ErTablesMarkGeneratedColumns) {
    // Four kinds that are easily mixed up: total is computed on reading, label is computed and
    // stored (PERSISTENT is MariaDB's word for STORED), made and note merely have a default
    // expression, and stamped is also set on UPDATE. Only total and label may count as generated,
    // as the others accept a value in an INSERT.
    run({"CREATE TABLE " + quote_ident(m_db) +
         ".priced (id INT PRIMARY KEY, price INT, total INT AS (price * 2) VIRTUAL, label VARCHAR(20) AS "
         "(CONCAT('#', id)) PERSISTENT, made DATETIME DEFAULT CURRENT_TIMESTAMP, stamped TIMESTAMP NULL DEFAULT "
         "CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP, note VARCHAR(10) DEFAULT (CONCAT('a', 'b')))"});
    const auto tables = er_tables_from_rows(m_engine, fetch(er_columns_sql(Quoting::default_mode(m_engine), m_db)), {});
    // Looked up by name, because the tables from SetUp are in the same answer.
    const auto priced =
        std::find_if(tables.begin(), tables.end(), [](const ErTable& table) { return table.name == "priced"; });
    // Must be fatal: past this point the iterator is dereferenced, which is not allowed for the
    // end of the list.
    ASSERT_NE(priced, tables.end());
    // The name is kept with each flag so that a failure shows which column is wrong, and so that
    // the order and number of the columns are compared too.
    std::vector<std::pair<std::string, bool>> generated;
    for (const auto& column : priced->columns)
        generated.emplace_back(column.name, column.generated);
    EXPECT_EQ(generated, (std::vector<std::pair<std::string, bool>>{{"id", false},
                                                                    {"price", false},
                                                                    {"total", true},
                                                                    {"label", true},
                                                                    {"made", false},
                                                                    {"stamped", false},
                                                                    {"note", false}}));
}

// The ROW START and ROW END columns of a system-versioned table, which
// EXTRA marks as it marks a stored generated column, are told apart by the
// catalogue; a generated column is none, and the columns of a table
// versioned without naming them are not in the catalogue at all.
TEST_P(MariaDbCatalogue, ColumnsTellSystemVersioningFromGenerated) {
    const auto db = quote_ident(m_db);
    // rs is INVISIBLE and re is not, so the test can tell that invisibility is read on its own and
    // is not assumed for period columns. total is a real computed column in the same table, for
    // contrast.
    run({"CREATE TABLE " + db +
             ".versioned (id INT PRIMARY KEY, v INT, rs TIMESTAMP(6) GENERATED ALWAYS AS ROW START INVISIBLE, re "
             "TIMESTAMP(6) GENERATED ALWAYS AS ROW END, total INT AS (v * 2) PERSISTENT, PERIOD FOR SYSTEM_TIME(rs, "
             "re)) WITH SYSTEM VERSIONING",
         "CREATE TABLE " + db + ".implicit (id INT PRIMARY KEY, v INT) WITH SYSTEM VERSIONING"});
    // The few properties under test, without types and defaults. The defaulted comparison is what
    // EXPECT_EQ on vectors of this struct needs.
    struct Marks {
        std::string name;
        SystemTime system_time;
        bool generated;
        bool invisible;
        bool operator==(const Marks&) const = default;
    };
    const auto marks = [&](const char* table) {
        std::vector<Marks> out;
        for (const auto& column :
             columns_from_rows(m_engine, fetch(columns_sql(Quoting::default_mode(m_engine), m_db, table))))
            out.push_back(Marks{.name = column.name,
                                .system_time = column.system_time,
                                .generated = is_generated(m_engine, column),
                                .invisible = is_invisible(m_engine, column.extra)});
        return out;
    };
    // rs and re report true for generated just as total does, so code that looks for computed
    // columns has to ask system_time first; otherwise it would look for an expression that these
    // two do not have.
    EXPECT_EQ(marks("versioned"), (std::vector<Marks>{{"id", SystemTime::None, false, false},
                                                      {"v", SystemTime::None, false, false},
                                                      {"rs", SystemTime::RowStart, true, true},
                                                      {"re", SystemTime::RowEnd, true, false},
                                                      {"total", SystemTime::None, true, false}}));
    EXPECT_EQ(marks("implicit"),
              (std::vector<Marks>{{"id", SystemTime::None, false, false}, {"v", SystemTime::None, false, false}}));
    // Which the table's type tells.
    const auto versioned = [&](const char* table) {
        return system_versioned_from_rows(fetch(*table_type_sql(Quoting::default_mode(m_engine), m_db, table)));
    };
    EXPECT_TRUE(versioned("versioned"));
    EXPECT_TRUE(versioned("implicit"));
    EXPECT_FALSE(versioned("customer"));
    EXPECT_FALSE(versioned("big_customer"));
    EXPECT_FALSE(versioned("schema_missing"));
}

// Passes a refusal on unchanged instead of mapping it to an empty list, so that the model builder
// can tell a failed read from a schema without foreign keys.
std::expected<std::vector<FkEdge>, std::string> edges_of(const Answer& answer) {
    if (!answer) return std::unexpected(answer.error());
    return all_foreign_keys_from_rows(*answer);
}

TEST_P(MariaDbCatalogue, ErModelCarriesEveryDeclaredEdge) {
    // The answers come back in the order of the statements: columns first, foreign keys second.
    // The indexes below depend on it.
    const auto answers = mariadb_answers(m_options, {er_columns_sql(Quoting::default_mode(m_engine), m_db),
                                                     *all_foreign_keys_sql(Quoting::default_mode(m_engine), m_db)});
    // The absent argument stands for the unique columns, for which these engines have no
    // statement.
    const auto model = er_model_from_answers(m_engine, answers[0], std::nullopt, edges_of(answers[1]));
    ASSERT_TRUE(model.has_value()) << model.error();
    EXPECT_EQ(model->tables.size(), 3u);
    EXPECT_EQ(model->edges.size(), 5u);
    // The currency table lives in another database and is not drawn, yet
    // the constraint pointing at it is.
    EXPECT_TRUE(std::any_of(model->edges.begin(), model->edges.end(),
                            [](const FkEdge& e) { return e.ref_table == "currency"; }));

    const auto empty =
        mariadb_answers(m_options, {er_columns_sql(Quoting::default_mode(m_engine), m_db + "_none"),
                                    *all_foreign_keys_sql(Quoting::default_mode(m_engine), m_db + "_none")});
    // A schema without tables gives an empty model and not an error; value() would throw on one
    // and fail the test.
    EXPECT_EQ(er_model_from_answers(m_engine, empty[0], std::nullopt, edges_of(empty[1])).value(), ErModel{});
}

TEST_P(MariaDbCatalogue, ObjectKindEngineAndEstimate) {
    // An answer without rows becomes an absent row, which the mapper turns into a default record,
    // as the check of an unknown name shows.
    auto kind_of = [&](const char* table) {
        return object_kind_from_row(m_engine,
                                    first_row(fetch(*object_kind_sql(Quoting::default_mode(m_engine), m_db, table))));
    };
    EXPECT_EQ(kind_of("customer"), (ObjectKind{.kind = "table", .engine = "InnoDB", .row_estimate = 3}));
    // A view has neither an engine nor an estimate, and both have to stay absent instead of
    // becoming an empty text or 0.
    EXPECT_EQ(kind_of("big_customer"),
              (ObjectKind{.kind = "view", .engine = std::nullopt, .row_estimate = std::nullopt}));
    EXPECT_EQ(kind_of("schema_missing"), ObjectKind{});
}

TEST_P(MariaDbCatalogue, TableMetaOfAViewAndOfAnUnknownName) {
    // Puts the three reads of a table's details together. The kind must be readable even for an
    // unknown name, so a refusal there is a failure. The other two reach table_meta as results
    // that may hold an error. For an unknown name the kind falls back to table and the list of
    // columns is empty.
    auto meta_of = [&](const char* table) {
        const auto answers = mariadb_answers(m_options, {*object_kind_sql(Quoting::default_mode(m_engine), m_db, table),
                                                         columns_sql(Quoting::default_mode(m_engine), m_db, table),
                                                         ddl_sql(Quoting::default_mode(m_engine), m_db, table)});
        EXPECT_TRUE(answers[0].has_value()) << answers[0].error();
        const auto columns =
            answers[1].has_value()
                ? std::expected<std::vector<ColumnInfo>, std::string>(columns_from_rows(m_engine, *answers[1]))
                : std::unexpected(answers[1].error());
        return table_meta(table, object_kind_from_row(m_engine, first_row(answers[0])), columns,
                          ddl_from_answer(m_engine, first_row_answer(answers[2])));
    };
    const auto view = meta_of("big_customer");
    EXPECT_EQ(view.kind, "view");
    EXPECT_EQ(view.engine, std::nullopt);
    EXPECT_EQ(view.row_estimate, std::nullopt);
    EXPECT_EQ(view.columns.size(), 2u);
    // Searched for anywhere in the text, because MariaDB writes further clauses such as the
    // definer between CREATE and VIEW.
    EXPECT_NE(view.ddl.find("VIEW"), std::string::npos) << view.ddl;

    // The failed DDL read of an unknown name is dropped, not reported.
    EXPECT_EQ(meta_of("schema_missing"), (TableMeta{.name = "schema_missing",
                                                    .kind = "table",
                                                    .engine = std::nullopt,
                                                    .row_estimate = std::nullopt,
                                                    .columns = {},
                                                    .ddl = ""}));
}

TEST_P(MariaDbCatalogue, DdlOfTablesAndViews) {
    // The answer is passed on without a check, so a refusal gives an absent text here; the callers
    // test for that before they read it.
    auto ddl_of = [&](const char* table) {
        return ddl_from_row(
            m_engine, first_row(mariadb_answer(m_options, ddl_sql(Quoting::default_mode(m_engine), m_db, table))));
    };
    ASSERT_TRUE(ddl_of("customer").has_value());
    // rfind from position 0 finds the text just at the very start, so this is a prefix check. The
    // server leaves out the database name, so the text can be run in another schema.
    EXPECT_EQ(ddl_of("customer")->rfind("CREATE TABLE `customer` (", 0), 0u) << *ddl_of("customer");
    const auto view = ddl_of("big_customer");
    ASSERT_TRUE(view.has_value());
    // The server writes a view anew from its parsed form, with quoted names and keywords in lower
    // case, hence `as select` and not the wording used in SetUp.
    EXPECT_NE(view->find("`big_customer` AS select"), std::string::npos) << *view;

    const auto missing = mariadb_answer(m_options, ddl_sql(Quoting::default_mode(m_engine), m_db, "schema_missing"));
    ASSERT_FALSE(missing.has_value());
    // The match starts at the table's name, since the server puts the database in front of it and
    // that name changes with each process. The refusal is the counterpart of the empty answers
    // that the catalogue queries give for the same name.
    EXPECT_NE(missing.error().find("schema_missing' doesn't exist"), std::string::npos) << missing.error();
}

TEST_P(MariaDbCatalogue, ServerIdentityReportsTheSessionsOwnTls) {
    model::ConnConfig config;
    config.engine = m_engine;
    // The configured host, and not the connection, decides whether the server counts as local: the
    // sessions below go to the same server, and only this value changes between the two results.
    config.host = "127.0.0.1";

    auto plain = m_options;
    // With a database selected the session has one to report. The second session does not select
    // any, and its record must say so with an absent value.
    plain.database = m_db;
    std::vector<std::optional<model::Row>> rows;
    for (const auto& answer : mariadb_answers(plain, server_info_sql(m_engine)))
        rows.push_back(first_row(answer));
    const auto info = server_info_from_rows(config, rows);
    EXPECT_NE(info.version.find("MariaDB"), std::string::npos) << info.version;
    EXPECT_EQ(info.current_database, m_db);
    EXPECT_FALSE(info.encrypted);
    EXPECT_TRUE(info.local);

    // Copied from the base options, so the second session differs in the user and the TLS mode and
    // has no database again.
    auto tls = m_options;
    tls.user = m_tls_user;
    tls.tls = mysql::TlsMode::Required;
    // The mapper reads the rows by position. Without this the answers of the plain session would
    // stay in front, and the second record would describe the wrong session.
    rows.clear();
    for (const auto& answer : mariadb_answers(tls, server_info_sql(m_engine))) {
        // A failed TLS login must stop the test here; mapped as missing rows it would show up
        // later as a session without encryption, which hides the real cause.
        ASSERT_TRUE(answer.has_value()) << answer.error();
        rows.push_back(first_row(answer));
    }
    config.host = "db.example.com";
    const auto encrypted = server_info_from_rows(config, rows);
    EXPECT_EQ(encrypted.current_database, std::nullopt);
    EXPECT_TRUE(encrypted.encrypted);
    EXPECT_FALSE(encrypted.local);
}

TEST_P(MariaDbCatalogue, StatusAndVariables) {
    const auto sql = server_vars_sql(m_engine);
    // Guards the dereferences below, as an engine may have no such statements.
    ASSERT_TRUE(sql.has_value());
    const auto answers = mariadb_answers(m_options, {sql->status, sql->variables});
    const auto vars = server_vars_from_answers(answers[0], answers[1]);
    auto has = [](const std::vector<KeyVal>& list, const char* name) {
        return std::any_of(list.begin(), list.end(), [&](const KeyVal& kv) { return kv.name == name; });
    };
    // One name from each list that any MariaDB server reports. It also shows that the two answers
    // were not swapped, since Uptime is a status counter and version a variable.
    EXPECT_TRUE(has(vars.status, "Uptime"));
    EXPECT_TRUE(has(vars.variables, "version"));
}

TEST_P(MariaDbCatalogue, CreateTableTextRecreatesColumnsAndKey) {
    // order_line suits a round trip, as it has a composite primary key, nullable columns and
    // several types, and no computed column, for which this form would need an expression.
    const auto source =
        columns_from_rows(m_engine, fetch(columns_sql(Quoting::default_mode(m_engine), m_db, "order_line")));
    // The text is run on the server and the new table is read back with the same statement and
    // mapper, so what counts is the table that results and not the wording. The reference is
    // qualified and quoted first, because it is written as given.
    run({create_table_sql(qualified_name(m_engine, m_db, "order_copy"), source)});
    const auto copy =
        columns_from_rows(m_engine, fetch(columns_sql(Quoting::default_mode(m_engine), m_db, "order_copy")));
    // Fatal, so that the loop does not read past the end of the shorter list.
    ASSERT_EQ(copy.size(), source.size());
    for (std::size_t i = 0; i < copy.size(); ++i) {
        SCOPED_TRACE(source[i].name);
        EXPECT_EQ(copy[i].name, source[i].name);
        EXPECT_EQ(copy[i].data_type, source[i].data_type);
        EXPECT_EQ(copy[i].nullable, source[i].nullable);
        // Compares whether each is a primary key column and not the mark itself. The source has
        // MUL on customer_id, currency and region from its other indexes, which the statement does
        // not recreate, so a plain comparison would fail there.
        EXPECT_EQ(copy[i].key == "PRI", source[i].key == "PRI");
    }
}

// Runs the whole suite once per server. The last argument names each run after its instance, and
// GoogleTest accepts just letters, digits and underscores there. The digits in the names are
// labels; the port used is the one in the environment variable.
INSTANTIATE_TEST_SUITE_P(Servers, MariaDbCatalogue,
                         ::testing::Values(MariaDbInstance{"MariaDb3306", "ZC_MARIADB_PORT", Engine::MariaDb},
                                           MariaDbInstance{"ZeradEza3307", "ZC_ZERADEZA_PORT", Engine::ZeradEza}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zeradeza_client::db::catalog
