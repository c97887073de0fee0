// The catalogue statements of SQLite against a real database file, and the
// records their answers map to.
#include "catalogue_answers.hpp"
#include "db/catalog/column_catalogue.hpp"
#include "db/catalog/create_table_sql.hpp"
#include "db/catalog/er_model_reader.hpp"
#include "db/catalog/generated_columns.hpp"
#include "db/catalog/object_catalogue.hpp"
#include "db/catalog/server_catalogue.hpp"
#include "db/sqltext/column_type_map.hpp"
#include "db/sqltext/sql_quote.hpp"

#include "zc_test/test_env.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace zeradeza_client::db::catalog {
namespace {

using model::Engine;
using zc_schema_test::first_row;
using zc_schema_test::sqlite_answer;

// Statement builders produce SQLite text, sqlite_answer runs it on the test's own connection, and
// the matching mappers turn the rows into records that are compared with literals. The fixture
// builds one small shop schema whose odd spots (a self-reference, a composite key, a partial
// index, an untyped column) are what the expectations turn on. Some tests add tables of their own
// before reading. Vectors are compared element by element, so the order of the answers is checked
// along with their content. Passing "ignored" as the database name shows that the result does not
// depend on it.
constexpr Engine SQLITE = Engine::Sqlite;

// GoogleTest builds a new fixture object for each test, so a table added in one test body must not
// be counted on in another.
class SqliteCatalogue : public ::testing::Test {
protected:
    // A failed ASSERT here ends SetUp and skips the test body, but TearDown still runs.
    void SetUp() override {
        // The schema has no IF NOT EXISTS, so the file must not already hold these tables when it
        // is opened.
        m_path = zc_test::scratch_dir("schema-sqlite") + "/shop.db";
        ASSERT_EQ(sqlite3_open(m_path.c_str(), &m_db), SQLITE_OK);
        // The adjacent literals join into one script, so each statement needs its own semicolon.
        // Expected lists elsewhere follow the column order written here; moving or adding a column
        // shifts the indexes used in the tests, such as columns[4] for sku.
        const char* schema =
            // AUTOINCREMENT makes SQLite keep its own sqlite_sequence table.
            "CREATE TABLE customer (id INTEGER PRIMARY KEY AUTOINCREMENT, email TEXT NOT NULL UNIQUE, "
            "  nick TEXT DEFAULT 'it''s', note, referrer_id INTEGER REFERENCES customer(id));"
            // A composite key declared without NOT NULL, a two-column unique
            // index and a key that names only its parent table.
            "CREATE TABLE order_line (order_id INTEGER, line_no INTEGER, customer_id INTEGER REFERENCES customer, "
            "  region TEXT, sku TEXT, code TEXT, PRIMARY KEY (order_id, line_no));"
            "CREATE UNIQUE INDEX order_line_region_sku ON order_line (region, sku);"
            "CREATE UNIQUE INDEX order_line_code ON order_line (code);"
            // Unique only among the rows without a region: the others may
            // share a sku, so it names no row.
            "CREATE UNIQUE INDEX order_line_open_sku ON order_line (sku) WHERE region IS NULL;"
            "CREATE TABLE shipment (order_id INTEGER, line_no INTEGER, FOREIGN KEY (order_id, line_no) "
            "  REFERENCES order_line (order_id, line_no));"
            "CREATE VIEW big_customer AS SELECT id, email FROM customer;"
            "INSERT INTO customer (email) VALUES ('a@x'), ('b@x');";
        char* error = nullptr;
        // sqlite3_exec runs the statements in turn and stops at the first that fails. The message
        // is streamed only on failure, when SQLite has set it.
        ASSERT_EQ(sqlite3_exec(m_db, schema, nullptr, nullptr, &error), SQLITE_OK) << error;
    }

    // Closing a null handle does nothing, and a handle from a failed open still has to be closed,
    // so no check is needed.
    void TearDown() override { sqlite3_close(m_db); }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. A failed
    // statement is therefore recorded as a failure and the caller goes on with empty rows, so even
    // a test that expects no rows cannot pass on an SQL error.
    model::QueryRows fetch(const std::string& sql) {
        auto answer = sqlite_answer(m_db, sql);
        EXPECT_TRUE(answer.has_value()) << sql << ": " << answer.error();
        return answer.value_or(model::QueryRows{});
    }

    // Kept beyond SetUp because the identity test puts the path into its connection record.
    std::string m_path;
    // Starts as null so that TearDown has a defined value to close even if SetUp stops before the
    // open.
    sqlite3* m_db = nullptr;
};

TEST_F(SqliteCatalogue, ListsMainWithoutAsking) {
    // nullopt means there is no statement to run, so the one database name has to come from the
    // constant. The same convention returns for object_kind_sql and for keys referencing from
    // elsewhere.
    EXPECT_EQ(databases_sql(SQLITE), std::nullopt);
    EXPECT_EQ(SQLITE_MAIN_DATABASE, "main");
}

TEST_F(SqliteCatalogue, ObjectsLeaveOutInternalTablesAndCarryNoEstimate) {
    // The tables were created before the view, yet big_customer is expected first: the list comes
    // sorted by name. customer holds two rows and still has no estimate. The schema's indexes must
    // not appear either.
    const auto objects = objects_from_rows(fetch(objects_sql(Quoting::default_mode(SQLITE), "ignored")));
    EXPECT_EQ(objects, (std::vector<SchemaObject>{
                           {.name = "big_customer", .kind = "view", .row_estimate = std::nullopt},
                           {.name = "customer", .kind = "table", .row_estimate = std::nullopt},
                           {.name = "order_line", .kind = "table", .row_estimate = std::nullopt},
                           {.name = "shipment", .kind = "table", .row_estimate = std::nullopt},
                       }));
}

TEST_F(SqliteCatalogue, SchemaMapKeepsViewsAndInternalTables) {
    const auto map = schema_map_from_rows(fetch(schema_map_sql(Quoting::default_mode(SQLITE), "ignored")));
    // Column names stay in declared order within each object. sqlite_sequence, absent from the
    // object list, does appear here with its two columns.
    const SchemaMap expected = {
        {"big_customer", {"id", "email"}},
        {"customer", {"id", "email", "nick", "note", "referrer_id"}},
        {"order_line", {"order_id", "line_no", "customer_id", "region", "sku", "code"}},
        {"shipment", {"order_id", "line_no"}},
        {"sqlite_sequence", {"name", "seq"}},
    };
    EXPECT_EQ(map, expected);
}

TEST_F(SqliteCatalogue, ColumnsWithKeysAndQuotedDefaults) {
    const auto columns =
        columns_from_rows(SQLITE, fetch(columns_sql(Quoting::default_mode(SQLITE), "ignored", "customer")));
    // id is nullable because it was declared without NOT NULL, although a rowid alias cannot hold
    // NULL. email is UNIQUE but has an empty key, since only primary-key columns are marked. The
    // default of nick keeps its SQL spelling, quotes and doubled apostrophe included, and is not
    // the value it stands for. AUTOINCREMENT leaves no trace in extra.
    EXPECT_EQ(
        columns,
        (std::vector<ColumnInfo>{
            {.name = "id",
             .data_type = "INTEGER",
             .nullable = true,
             .key = "PRI",
             .default_value = std::nullopt,
             .extra = ""},
            {.name = "email",
             .data_type = "TEXT",
             .nullable = false,
             .key = "",
             .default_value = std::nullopt,
             .extra = ""},
            {.name = "nick", .data_type = "TEXT", .nullable = true, .key = "", .default_value = "'it''s'", .extra = ""},
            {.name = "note", .data_type = "", .nullable = true, .key = "", .default_value = std::nullopt, .extra = ""},
            {.name = "referrer_id",
             .data_type = "INTEGER",
             .nullable = true,
             .key = "",
             .default_value = std::nullopt,
             .extra = ""},
        }));
    // SQLite numbers the parts of a composite key 1, 2 and so on, so any non-zero number has to
    // read as PRI, not just the first.
    const auto composite =
        columns_from_rows(SQLITE, fetch(columns_sql(Quoting::default_mode(SQLITE), "ignored", "order_line")));
    ASSERT_EQ(composite.size(), 6u);
    EXPECT_EQ(composite[0].key, "PRI");
    EXPECT_EQ(composite[1].key, "PRI");
    // customer_id holds a foreign key, which this field does not report.
    EXPECT_EQ(composite[2].key, "");

    // The apostrophe must be escaped by the quoting: left bare it would end the literal early and
    // fetch would record an SQL error. Properly quoted, an unknown table is no error and simply
    // has no columns.
    EXPECT_TRUE(columns_from_rows(SQLITE, fetch(columns_sql(Quoting::default_mode(SQLITE), "ignored", "it's missing")))
                    .empty());
}

TEST_F(SqliteCatalogue, ForeignKeysOneRecordPerColumn) {
    // The builder's result is dereferenced unchecked, so it has to hold a statement for SQLite.
    auto keys_of = [&](const char* table) {
        return table_foreign_keys_from_rows(
            fetch(*table_foreign_keys_sql(Quoting::default_mode(SQLITE), "ignored", table)));
    };
    EXPECT_EQ(keys_of("customer"),
              (std::vector<ForeignKey>{{.column = "referrer_id", .ref_table = "customer", .ref_column = "id"}}));
    // A key that names only the parent table has no referenced column.
    EXPECT_EQ(keys_of("order_line"),
              (std::vector<ForeignKey>{{.column = "customer_id", .ref_table = "customer", .ref_column = ""}}));
    // One two-column key gives two records, in the order of the key's columns, each paired with
    // its own parent column.
    EXPECT_EQ(keys_of("shipment"),
              (std::vector<ForeignKey>{{.column = "order_id", .ref_table = "order_line", .ref_column = "order_id"},
                                       {.column = "line_no", .ref_table = "order_line", .ref_column = "line_no"}}));

    // The same keys for the whole database at once, now with the holding table in each record.
    // Records are grouped by table, and the parent-only key still has an empty ref_column; only
    // the constraint reader in the next test fills it in.
    const auto edges =
        all_foreign_keys_from_rows(fetch(*all_foreign_keys_sql(Quoting::default_mode(SQLITE), "ignored")));
    EXPECT_EQ(edges,
              (std::vector<FkEdge>{
                  {.table = "customer", .column = "referrer_id", .ref_table = "customer", .ref_column = "id"},
                  {.table = "order_line", .column = "customer_id", .ref_table = "customer", .ref_column = ""},
                  {.table = "shipment", .column = "order_id", .ref_table = "order_line", .ref_column = "order_id"},
                  {.table = "shipment", .column = "line_no", .ref_table = "order_line", .ref_column = "line_no"},
              }));
}

TEST_F(SqliteCatalogue, ForeignKeysWholeWithTheParentKeyFilledIn) {
    // A key on a parent that has no primary key references nothing SQLite
    // could check, and is left out.
    char* error = nullptr;
    // SQLite does not look up the parent key when a table is created, so tied is accepted although
    // loose has no primary key.
    ASSERT_EQ(
        sqlite3_exec(m_db, "CREATE TABLE loose (x); CREATE TABLE tied (y REFERENCES loose);", nullptr, nullptr, &error),
        SQLITE_OK)
        << error;
    const auto quoting = Quoting::default_mode(SQLITE);
    // A SQLite foreign key cannot point into another database file, so there is nothing to ask for
    // in this scope.
    EXPECT_EQ(foreign_key_constraints_sql(quoting, "main", KeyScope::ReferencingFromElsewhere), std::nullopt);
    const auto keys =
        foreign_key_constraints_from_rows(SQLITE, fetch(*foreign_key_constraints_sql(quoting, "main", KeyScope::Held)));
    // One record per key this time: shipment's two columns share a record, where columns[i] refers
    // to ref_columns[i]. Names are empty because the schema names none of its constraints. tied
    // must not appear among the three.
    EXPECT_EQ(keys, (std::vector<ForeignKeyConstraint>{
                        {.name = "",
                         .database = "main",
                         .table = "customer",
                         .columns = {"referrer_id"},
                         .ref_database = "main",
                         .ref_table = "customer",
                         .ref_columns = {"id"}},
                        // Named by its parent table alone: the parent's key.
                        {.name = "",
                         .database = "main",
                         .table = "order_line",
                         .columns = {"customer_id"},
                         .ref_database = "main",
                         .ref_table = "customer",
                         .ref_columns = {"id"}},
                        {.name = "",
                         .database = "main",
                         .table = "shipment",
                         .columns = {"order_id", "line_no"},
                         .ref_database = "main",
                         .ref_table = "order_line",
                         .ref_columns = {"order_id", "line_no"}},
                    }));
}

TEST_F(SqliteCatalogue, ErTablesMarkSingleColumnUniqueIndexesOnly) {
    // order_line has four unique indexes: the primary key's own (order_id, line_no), (region,
    // sku), (code), and the partial one on sku. Two have two columns and one covers only some
    // rows, which leaves code. For customer, the UNIQUE on email makes an index, while id is the
    // rowid and has none.
    const auto unique = unique_columns_from_rows(fetch(*er_unique_sql(SQLITE)));
    EXPECT_EQ(unique, (UniqueColumns{{"customer", "email"}, {"order_line", "code"}}));

    // The set read above is handed in here, and the mapper sets each column's unique flag from it.
    const auto tables =
        er_tables_from_rows(SQLITE, fetch(er_columns_sql(Quoting::default_mode(SQLITE), "ignored")), unique);
    // Only the three tables of the schema count: the view and sqlite_sequence are left out. ASSERT
    // guards the indexing below.
    ASSERT_EQ(tables.size(), 3u);
    EXPECT_EQ(tables[0].name, "customer");
    // A primary-key column never counts as nullable in the model, and its own
    // index does not make it unique.
    EXPECT_EQ(tables[0].columns[0],
              (ErColumn{.name = "id", .data_type = "INTEGER", .nullable = false, .pk = true, .unique = false}));
    EXPECT_EQ(tables[0].columns[1],
              (ErColumn{.name = "email", .data_type = "TEXT", .nullable = false, .pk = false, .unique = true}));
    EXPECT_EQ(tables[1].name, "order_line");
    ASSERT_EQ(tables[1].columns.size(), 6u);
    EXPECT_TRUE(tables[1].columns[0].pk && tables[1].columns[1].pk);
    // order_id was declared without NOT NULL as well. The column reader differs here: it reports
    // customer's id as nullable, while the model does not.
    EXPECT_FALSE(tables[1].columns[0].nullable);
    // Column 3 is region, unique only together with sku.
    EXPECT_FALSE(tables[1].columns[3].unique);
    EXPECT_EQ(tables[1].columns[4].name, "sku");
    // sku is in the two-column index and in the partial one, and neither makes it unique by
    // itself.
    EXPECT_FALSE(tables[1].columns[4].unique);
    EXPECT_TRUE(tables[1].columns[5].unique);
    EXPECT_EQ(tables[2].name, "shipment");

    // Without the index read every column is simply not unique.
    const auto plain = er_tables_from_rows(SQLITE, fetch(er_columns_sql(Quoting::default_mode(SQLITE), "ignored")), {});
    // This is email again, marked unique above, so the flag comes from the set passed in and not
    // from the column rows.
    EXPECT_FALSE(plain[0].columns[1].unique);
}

// The ANY columns of a STRICT table say so in both readers, with their
// declared types; converting nothing there, they are read and written as
// columns without a type, while an ordinary table's ANY keeps its name.
TEST_F(SqliteCatalogue, StrictTablesMarkTheirColumns) {
    char* error = nullptr;
    // tight writes any in lower case to show the normalised spelling, and its INT column is the
    // control that keeps its type. The untyped v can only stand in loose, as STRICT demands a type
    // for every column. A library too old to know STRICT fails at this statement.
    ASSERT_EQ(sqlite3_exec(m_db,
                           "CREATE TABLE tight (k ANY PRIMARY KEY, v any, n INT) STRICT, WITHOUT ROWID;"
                           "CREATE TABLE loose (k ANY PRIMARY KEY, v)",
                           nullptr, nullptr, &error),
              SQLITE_OK)
        << error;
    // Both lists are indexed by column position, so value_types must be as long as declared; only
    // the length of declared is checked against the answers.
    struct Case {
        std::string table;
        std::vector<std::string> declared;
        // The type read by value_type_of: empty for a STRICT table's ANY.
        std::vector<std::string> value_types;
    };
    const std::vector<Case> cases = {
        // SQLite spells a STRICT table's types in capitals, whatever was written.
        {"tight", {"ANY", "ANY", "INT"}, {"", "", "INT"}},
        {"loose", {"ANY", ""}, {"ANY", ""}},
        {"customer", {"INTEGER", "TEXT", "TEXT", "", "INTEGER"}, {"INTEGER", "TEXT", "TEXT", "", "INTEGER"}},
    };
    // Read once for all cases, with an empty unique set because uniqueness is not compared here.
    const auto er = er_tables_from_rows(SQLITE, fetch(er_columns_sql(Quoting::default_mode(SQLITE), "ignored")), {});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        const auto columns =
            columns_from_rows(SQLITE, fetch(columns_sql(Quoting::default_mode(SQLITE), "ignored", c.table)));
        const auto table = std::find_if(er.begin(), er.end(), [&](const ErTable& t) { return t.name == c.table; });
        // The iterator is dereferenced next, and the sizes below bound the loop. A failed ASSERT
        // leaves the whole test, so the remaining cases are not run.
        ASSERT_NE(table, er.end());
        ASSERT_EQ(columns.size(), c.declared.size());
        ASSERT_EQ(table->columns.size(), c.declared.size());
        for (std::size_t i = 0; i < columns.size(); ++i) {
            EXPECT_EQ(columns[i].data_type, c.declared[i]);
            // The flag is expected exactly where the two lists differ. For tight's k, "" against
            // "ANY" gives true; for loose's k, "ANY" against "ANY" gives false, and so does its
            // untyped v with "" on both sides.
            EXPECT_EQ(columns[i].strict_any, c.value_types[i] != c.declared[i]);
            EXPECT_EQ(value_type_of(columns[i]), c.value_types[i]);
            EXPECT_EQ(table->columns[i].data_type, c.declared[i]);
            EXPECT_EQ(table->columns[i].strict_any, c.value_types[i] != c.declared[i]);
            EXPECT_EQ(value_type_of(table->columns[i]), c.value_types[i]);
        }
    }
}

// pragma_table_info hides generated columns, though SELECT * returns them;
// the catalogue lists them as generated, and their expressions come from
// the table's CREATE text. A virtual table's hidden columns stay out.
TEST_F(SqliteCatalogue, GeneratedColumnsListedAndVirtualTableInternalsNot) {
    char* error = nullptr;
    // total uses the long GENERATED ALWAYS form and label the short AS form, so both spellings
    // have to be recognised in the CREATE text. The second table needs a SQLite library with fts5
    // built in.
    ASSERT_EQ(sqlite3_exec(m_db,
                           "CREATE TABLE prices (id INTEGER PRIMARY KEY, price INT, qty INT, total INT GENERATED "
                           "ALWAYS AS (price * qty) VIRTUAL, label TEXT AS ('#' || id) STORED NOT NULL, note);"
                           "CREATE VIRTUAL TABLE docs USING fts5(title, body);",
                           nullptr, nullptr, &error),
              SQLITE_OK)
        << error;
    const auto quoting = Quoting::default_mode(SQLITE);
    const auto columns = columns_from_rows(SQLITE, fetch(columns_sql(quoting, "ignored", "prices")));
    // Builds a column with no key, default or extra; the three columns that differ are then
    // changed field by field.
    const auto plain = [](const char* name, const char* type, bool nullable = true) {
        return ColumnInfo{
            .name = name, .data_type = type, .nullable = nullable, .key = "", .default_value = {}, .extra = ""};
    };
    auto id = plain("id", "INTEGER");
    id.key = "PRI";
    auto total = plain("total", "INT");
    total.extra = "VIRTUAL GENERATED";
    auto label = plain("label", "TEXT", false);
    label.extra = "STORED GENERATED";
    // Generated columns keep their declared places between qty and note instead of moving to the
    // end.
    EXPECT_EQ(columns, (std::vector<ColumnInfo>{id, plain("price", "INT"), plain("qty", "INT"), total, label,
                                                plain("note", "")}));
    // fts5 adds hidden columns named docs and rank to the table, and neither may show. Its own
    // columns have no declared type.
    EXPECT_EQ(columns_from_rows(SQLITE, fetch(columns_sql(quoting, "ignored", "docs"))),
              (std::vector<ColumnInfo>{plain("title", ""), plain("body", "")}));

    const auto ddl = ddl_from_row(SQLITE, first_row(sqlite_answer(m_db, ddl_sql(quoting, "ignored", "prices"))));
    ASSERT_TRUE(ddl) << ddl.error();
    // The column records tell which columns are generated, and the CREATE text supplies the
    // expression. The enclosing parentheses are dropped: AS (price * qty) gives "price * qty".
    EXPECT_EQ(generated_columns(SQLITE, columns, *ddl),
              (GeneratedColumns{{.name = "total", .expression = "price * qty"},
                                {.name = "label", .expression = "'#' || id"}}));

    const auto tables = er_tables_from_rows(SQLITE, fetch(er_columns_sql(quoting, "ignored")), {});
    // The two maps are filled in step, so entry i of a table's flags belongs to entry i of its
    // names. A table missing from the model would yield an empty list through operator[] and fail
    // the comparison.
    std::map<std::string, std::vector<std::string>> names;
    std::map<std::string, std::vector<bool>> generated;
    for (const auto& table : tables)
        for (const auto& column : table.columns) {
            names[table.name].push_back(column.name);
            generated[table.name].push_back(column.generated);
        }
    EXPECT_EQ(names["prices"], (std::vector<std::string>{"id", "price", "qty", "total", "label", "note"}));
    EXPECT_EQ(generated["prices"], (std::vector<bool>{false, false, false, true, true, false}));
    EXPECT_EQ(names["docs"], (std::vector<std::string>{"title", "body"}));
    EXPECT_EQ(generated["docs"], (std::vector<bool>{false, false}));
    const auto map = schema_map_from_rows(fetch(schema_map_sql(quoting, "ignored")));
    // The schema map has to list the same columns as the model reader, generated ones included and
    // hidden ones not.
    EXPECT_EQ(map.at("prices"), names["prices"]);
    EXPECT_EQ(map.at("docs"), names["docs"]);
}

TEST_F(SqliteCatalogue, ObjectKindFromTheObjectList) {
    // The type is spelled out because sqlite_object_kind is given the outcome of the list read, an
    // error being possible, where the mapper returns plain records.
    const std::expected<std::vector<SchemaObject>, std::string> objects =
        objects_from_rows(fetch(objects_sql(Quoting::default_mode(SQLITE), "ignored")));
    // The view is the telling case: "table" is also the answer for a name that is not found, so
    // only "view" proves that the list was consulted.
    EXPECT_EQ(sqlite_object_kind(objects, "big_customer"),
              (ObjectKind{.kind = "view", .engine = "SQLite", .row_estimate = std::nullopt}));
    EXPECT_EQ(sqlite_object_kind(objects, "customer").kind, "table");
    // The lookup compares bytes, so another letter case is an unknown table.
    EXPECT_EQ(sqlite_object_kind(objects, "BIG_CUSTOMER").kind, "table");
    // No separate statement exists, since the kind is taken from the object list.
    EXPECT_EQ(object_kind_sql(Quoting::default_mode(SQLITE), "ignored", "customer"), std::nullopt);
}

TEST_F(SqliteCatalogue, TableMetaOfAnUnknownNameStillNamesTheEngine) {
    const std::expected<std::vector<SchemaObject>, std::string> objects =
        objects_from_rows(fetch(objects_sql(Quoting::default_mode(SQLITE), "ignored")));
    const auto columns =
        columns_from_rows(SQLITE, fetch(columns_sql(Quoting::default_mode(SQLITE), "ignored", "Customer")));
    // The DDL lookup compares names exactly too: no row matches "Customer", and the result ends up
    // as an empty ddl in the record below.
    const auto ddl = ddl_from_answer(SQLITE, zc_schema_test::first_row_answer(sqlite_answer(
                                                 m_db, ddl_sql(Quoting::default_mode(SQLITE), "", "Customer"))));
    // SQLite itself matches names without regard to case, the object lookup
    // does not: the other spelling is an unknown table with the real columns.
    EXPECT_EQ(table_meta("Customer", sqlite_object_kind(objects, "Customer"), columns, ddl),
              (TableMeta{.name = "Customer",
                         .kind = "table",
                         .engine = "SQLite",
                         .row_estimate = std::nullopt,
                         .columns = columns,
                         .ddl = ""}));
    // The comparison above uses columns on both sides and would hold for an empty list as well;
    // this shows that the other spelling really found customer's five columns.
    EXPECT_EQ(columns.size(), 5u);
}

TEST_F(SqliteCatalogue, DdlOfAnyObjectByName) {
    auto ddl_of = [&](const char* name) {
        return ddl_from_row(SQLITE,
                            first_row(sqlite_answer(m_db, ddl_sql(Quoting::default_mode(SQLITE), "ignored", name))));
    };
    // SQLite keeps the CREATE text as it was written, without the closing semicolon.
    EXPECT_EQ(ddl_of("big_customer").value(), "CREATE VIEW big_customer AS SELECT id, email FROM customer");
    EXPECT_EQ(ddl_of("order_line_code").value(), "CREATE UNIQUE INDEX order_line_code ON order_line (code)");
    EXPECT_EQ(ddl_of("missing").error(), "no DDL for this object");
    // An automatic index has a catalogue row without SQL text.
    EXPECT_EQ(ddl_of("sqlite_autoindex_customer_1").error(), "no DDL for this object");
}

TEST_F(SqliteCatalogue, IdentityNamesTheFileAndTheLibrary) {
    model::ConnConfig config;
    config.engine = SQLITE;
    config.path = m_path;
    // One entry per statement, in the order of server_info_sql; the position is all that ties a
    // row to its statement.
    std::vector<std::optional<model::Row>> rows;
    for (const auto& sql : server_info_sql(SQLITE))
        rows.push_back(first_row(sqlite_answer(m_db, sql)));
    // The version is taken from the library linked into the test, so an upgrade does not break it.
    // The database name is the last part of the path, without the directory.
    EXPECT_EQ(server_info_from_rows(config, rows), (ServerInfo{.version = std::string("SQLite ") + sqlite3_libversion(),
                                                               .current_database = "shop.db",
                                                               .encrypted = false,
                                                               .local = true}));
    EXPECT_EQ(server_vars_sql(SQLITE).error(),
              "Server status & variables need a server connection, not a SQLite file.");
}

TEST_F(SqliteCatalogue, CreateTableTextRecreatesColumnsAndKey) {
    const auto source =
        columns_from_rows(SQLITE, fetch(columns_sql(Quoting::default_mode(SQLITE), "ignored", "order_line")));
    char* error = nullptr;
    // The space in the new name makes the statement fail unless the name is quoted. Qualifying it
    // with "ignored" would fail too, as no such database is attached.
    const auto sql = create_table_sql(qualified_name(SQLITE, "ignored", "order copy"), source);
    ASSERT_EQ(sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << error;
    const auto copy =
        columns_from_rows(SQLITE, fetch(columns_sql(Quoting::default_mode(SQLITE), "ignored", "order copy")));
    ASSERT_EQ(copy.size(), source.size());
    // Name, type and key are compared; nullability and defaults are not.
    for (std::size_t i = 0; i < copy.size(); ++i) {
        SCOPED_TRACE(source[i].name);
        EXPECT_EQ(copy[i].name, source[i].name);
        // A column without a type is expected to come back as TEXT. All six columns of order_line
        // declare one, so here each type must return unchanged.
        EXPECT_EQ(copy[i].data_type, source[i].data_type.empty() ? "TEXT" : source[i].data_type);
        // Both order_id and line_no must be PRI in the copy. SQLite rejects two PRIMARY KEY
        // clauses in one table, so the text has to declare them as a single composite key.
        EXPECT_EQ(copy[i].key, source[i].key);
    }
}

} // namespace
} // namespace zeradeza_client::db::catalog
