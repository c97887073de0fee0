// The reading rules of catalogue answers that the real servers cannot be
// made to produce on demand: short rows, NULL cells, odd estimate texts,
// kind texts of every engine and names that only fold under Unicode rules.
#include "db/catalog/column_catalogue.hpp"
#include "db/catalog/er_model_reader.hpp"
#include "db/catalog/object_catalogue.hpp"
#include "db/catalog/server_catalogue.hpp"
#include "db/catalog/server_set_columns.hpp"
#include "db/sqltext/catalogue_text.hpp"

#include <gtest/gtest.h>

namespace zeradeza_client::db::catalog {
namespace {

using model::Engine;

// Builds an answer out of cells alone, with no column names or types, so what a mapping makes of
// it rests on the position of each cell and on how many cells the row has.
model::QueryRows rows(std::vector<model::Row> body) {
    return model::QueryRows{.columns = {}, .column_types = {}, .rows = std::move(body), .classes = {}};
}

// An estimate counts only when the whole text is one number: at most one sign, then digits, with
// no spaces, separators, fraction or exponent. Anything else reads as absent, not as 0, so an
// unknown size stays distinct from an empty table.
TEST(CatalogueText, RowEstimateIsASignedDecimalOrAbsent) {
    // The limits are those of a signed 64-bit integer. 9223372036854775807 still fits, one more
    // gives nullopt instead of wrapping or being clamped, and the negative side reaches one
    // further, to -9223372036854775808.
    const std::vector<std::pair<std::optional<std::string>, std::optional<std::int64_t>>> cases = {
        {"12", 12},
        {"+12", 12},
        {"-1", -1},
        {"0", 0},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"1 2", std::nullopt},
        {" 12", std::nullopt},
        {"12 ", std::nullopt},
        {"1.5", std::nullopt},
        {"1e3", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
        {"-+1", std::nullopt},
        {"++1", std::nullopt},
        {"1,000", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        // The placeholder keeps the NULL case apart from the empty text in a failure message; both
        // expect nullopt.
        SCOPED_TRACE(text.value_or("<null>"));
        EXPECT_EQ(parse_row_estimate(text), expected);
    }
}

// The word view alone counts in any of the three casings tried, and so do the engine names
// MaterializedView and LiveView. SYSTEM VIEW stays a table although it ends in the same word in
// capitals, and the trailing space in "xView " is enough to make that one a table too.
TEST(ObjectCatalogue, KindIsViewOnlyForViewTexts) {
    const std::vector<std::pair<std::optional<std::string>, const char*>> cases = {
        {"view", "view"},        {"VIEW", "view"},        {"View", "view"},         {"MaterializedView", "view"},
        {"LiveView", "view"},    {"BASE TABLE", "table"}, {"SYSTEM VIEW", "table"}, {"MergeTree", "table"},
        {"table", "table"},      {"xView ", "table"},     {"iew", "table"},         {"", "table"},
        {std::nullopt, "table"},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text.value_or("<null>"));
        EXPECT_EQ(object_kind(text), expected);
    }
}

TEST(ObjectCatalogue, ShortRowsAndNullCellsNeverDropAnObject) {
    // The three rows are one with no cells, one whose cells are all NULL and one that ends before
    // its estimate. Each must still yield an object, since a mapping that indexed cells without
    // checking the row's length would read past the end of the first and the last.
    const auto objects = objects_from_rows(rows({{}, {std::nullopt, std::nullopt, std::nullopt}, {"v", "VIEW"}}));
    // Stops the test when an object is missing, because the checks below index the vector.
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0], (SchemaObject{.name = "", .kind = "table", .row_estimate = std::nullopt}));
    EXPECT_EQ(objects[1], (SchemaObject{.name = "", .kind = "table", .row_estimate = std::nullopt}));
    EXPECT_EQ(objects[2], (SchemaObject{.name = "v", .kind = "view", .row_estimate = std::nullopt}));
}

// System databases are hidden by a list that depends on the engine, and names are compared with
// ASCII case folding. Rows without a cell, with NULL or with an empty name give no database at
// all.
TEST(ObjectCatalogue, DatabaseFilterFoldsAsciiOnly) {
    const auto answer = rows({{},
                              {std::nullopt},
                              {""},
                              {"MySQL"},
                              {"SYS"},
                              {"Information_Schema"},
                              {"performance_schema"},
                              {"default"},
                              {"shop"},
                              {"\xC5\xBF"
                               "ys"}});
    // A long s folds to "s" only under Unicode rules, so that database stays.
    EXPECT_EQ(databases_from_rows(Engine::MariaDb, answer), (std::vector<std::string>{"default", "shop",
                                                                                      "\xC5\xBF"
                                                                                      "ys"}));
    // The same answer read for ClickHouse hides default and Information_Schema, but keeps MySQL,
    // SYS and performance_schema, which the MariaDB reading hides. Names keep their spelling and
    // the order of the answer.
    EXPECT_EQ(databases_from_rows(Engine::ClickHouse, answer),
              (std::vector<std::string>{"MySQL", "SYS", "performance_schema", "shop",
                                        "\xC5\xBF"
                                        "ys"}));
    // SQLite has no statement that lists databases, and ClickHouse has one without a second form
    // to fall back on, so callers must handle an absent statement in both places.
    EXPECT_EQ(databases_sql(Engine::Sqlite), std::nullopt);
    EXPECT_EQ(databases_fallback_sql(Engine::ClickHouse), std::nullopt);
    EXPECT_EQ(databases_fallback_sql(Engine::ZeradEza), "SHOW DATABASES");
}

// The second argument is the answer to the main statement, the third the answer to the fallback,
// which is nullopt when none was asked.
TEST(ObjectCatalogue, DatabaseFallbackAnswersOnlyAfterAFailure) {
    const Answer listed = rows({{"shop"}});
    const Answer shown = rows({{"shown"}});
    const Answer denied = std::unexpected("SELECT command denied");
    const Answer refused = std::unexpected("SHOW DATABASES denied");
    // A main answer that succeeded is used as it is, and the absent fallback does not matter.
    EXPECT_EQ(databases_from_answers(Engine::MySql, listed, std::nullopt).value(), std::vector<std::string>{"shop"});
    EXPECT_EQ(databases_from_answers(Engine::MySql, denied, shown).value(), std::vector<std::string>{"shown"});
    // When both statements fail, the error reported is the fallback's, not the one that led to it.
    EXPECT_EQ(databases_from_answers(Engine::MySql, denied, refused).error(), "SHOW DATABASES denied");
    // Without a fallback answer the first error is all there is, so it has to come through
    // unchanged.
    EXPECT_EQ(databases_from_answers(Engine::ClickHouse, denied, std::nullopt).error(), "SELECT command denied");
}

TEST(ObjectCatalogue, SchemaMapSortsTablesByBytesAndKeepsColumnOrder) {
    // The rows of b are split by one of a, and its columns must still come out as y, x, in the
    // order read. Rows whose table name is missing, NULL or empty are dropped, while the row that
    // holds only a table name keeps its table and adds a column with an empty name.
    const auto map = schema_map_from_rows(
        rows({{"b", "y"}, {"a", "z"}, {"b", "x"}, {}, {std::nullopt, "lost"}, {"", "lost"}, {"\xC3\xA9"}, {"B", "q"}}));
    // Byte order puts B (0x42) before a (0x61) and b (0x62), and the two-byte letter that starts
    // with 0xC3 last. A comparison that ignored case or followed a locale would give another
    // order.
    const SchemaMap expected = {{"B", {"q"}}, {"a", {"z"}}, {"b", {"y", "x"}}, {"\xC3\xA9", {""}}};
    EXPECT_EQ(map, expected);
}

TEST(ColumnCatalogue, ShortRowsReadAsEmptyTexts) {
    // The row ends after the column's name, so type, notnull, default and pk are all missing.
    const auto sqlite = columns_from_rows(Engine::Sqlite, rows({{"a"}}));
    ASSERT_EQ(sqlite.size(), 1u);
    // A missing notnull cell is not "0", and a missing pk cell is not "0".
    EXPECT_EQ(sqlite[0], (ColumnInfo{.name = "a",
                                     .data_type = "",
                                     .nullable = false,
                                     .key = "PRI",
                                     .default_value = std::nullopt,
                                     .extra = ""}));
    // "Yes" in mixed case still means nullable. The empty default stays an empty string, which is
    // a real default in MySQL, whereas the NULL default cells of the MariaDB rows below stand for
    // no default.
    const auto mysql = columns_from_rows(Engine::MySql, rows({{"a", "int", "Yes", std::nullopt, "", std::nullopt}}));
    ASSERT_EQ(mysql.size(), 1u);
    EXPECT_EQ(
        mysql[0],
        (ColumnInfo{.name = "a", .data_type = "int", .nullable = true, .key = "", .default_value = "", .extra = ""}));
    // Only the two generation texts of system versioning mark a column so.
    const auto versioned = columns_from_rows(
        Engine::MariaDb, rows({{"rs", "timestamp(6)", "NO", "", std::nullopt, "STORED GENERATED", "ROW START"},
                               {"re", "timestamp(6)", "NO", "PRI", std::nullopt, "STORED GENERATED", "ROW END"},
                               {"t", "int", "YES", "", std::nullopt, "STORED GENERATED", "`v` * 2"},
                               {"u", "int", "YES", "", std::nullopt, "", ""}}));
    // Gathers just the marks, so that one comparison covers the four rows in order and leaves
    // their other fields out of it.
    std::vector<SystemTime> system_time;
    for (const auto& column : versioned)
        system_time.push_back(column.system_time);
    EXPECT_EQ(system_time,
              (std::vector<SystemTime>{SystemTime::RowStart, SystemTime::RowEnd, SystemTime::None, SystemTime::None}));
    // Nullability comes from the type text, as the second row has nothing after it. Only an outer
    // Nullable(...) counts: wrapped in LowCardinality the column reads as not nullable. The empty
    // cells after the type give no default, unlike the empty default of the MySQL row above.
    const auto clickhouse = columns_from_rows(
        Engine::ClickHouse, rows({{"a", "LowCardinality(Nullable(String))", "0", "", ""}, {"b", "Nullable(Int8)"}}));
    ASSERT_EQ(clickhouse.size(), 2u);
    EXPECT_FALSE(clickhouse[0].nullable);
    EXPECT_EQ(clickhouse[0].default_value, std::nullopt);
    EXPECT_TRUE(clickhouse[1].nullable);
}

TEST(ColumnCatalogue, ForeignKeysNeedAColumnAndAReferencedTable) {
    // Of five rows two survive. A key needs its own column and the table it references; the
    // referenced column may be empty, as for a, or missing, as for c, and is then handed on as an
    // empty text.
    const auto keys = table_foreign_keys_from_rows(
        rows({{"a", "p", ""}, {"", "p", "id"}, {"b", std::nullopt, "id"}, {"c", "p"}, {}}));
    EXPECT_EQ(keys, (std::vector<ForeignKey>{{.column = "a", .ref_table = "p", .ref_column = ""},
                                             {.column = "c", .ref_table = "p", .ref_column = ""}}));
    // The list for a whole database asks for other cells: the table and the referenced table. So
    // the first edge stays although its column is empty, the second goes for want of a table and
    // the third for want of a referenced one.
    const auto edges = all_foreign_keys_from_rows(rows({{"t", "", "p", ""}, {"", "a", "p", "id"}, {"t", "a", ""}}));
    EXPECT_EQ(edges, (std::vector<FkEdge>{{.table = "t", .column = "", .ref_table = "p", .ref_column = ""}}));
    // ClickHouse has no foreign key statement in either form, so there is nothing to run and the
    // result is nullopt, not an empty text.
    EXPECT_EQ(table_foreign_keys_sql(Quoting::default_mode(Engine::ClickHouse), "d", "t"), std::nullopt);
    EXPECT_EQ(all_foreign_keys_sql(Quoting::default_mode(Engine::ClickHouse), "d"), std::nullopt);
}

TEST(ColumnCatalogue, ObjectKindOfAMissingOrOddRow) {
    // No row at all gives the default ObjectKind, which is a different result from a row whose
    // cells are NULL, as the next ClickHouse case shows.
    EXPECT_EQ(object_kind_from_row(Engine::MariaDb, std::nullopt), ObjectKind{});
    EXPECT_EQ(object_kind_from_row(Engine::ClickHouse, std::nullopt), ObjectKind{});
    // A ClickHouse row holds the engine first and the estimate second. The engine also decides the
    // kind, so a NULL one reads as an empty engine name and a table.
    EXPECT_EQ(object_kind_from_row(Engine::ClickHouse, model::Row{std::nullopt, "12"}),
              (ObjectKind{.kind = "table", .engine = "", .row_estimate = 12}));
    EXPECT_EQ(object_kind_from_row(Engine::ClickHouse, model::Row{"MaterializedView"}),
              (ObjectKind{.kind = "view", .engine = "MaterializedView", .row_estimate = std::nullopt}));
    // A MySQL-protocol row holds kind, engine and estimate. Here a NULL engine stays absent, and
    // only an empty cell, as in the next case, gives an empty engine name.
    EXPECT_EQ(object_kind_from_row(Engine::MySql, model::Row{"VIEW", std::nullopt, std::nullopt}),
              (ObjectKind{.kind = "view", .engine = std::nullopt, .row_estimate = std::nullopt}));
    EXPECT_EQ(object_kind_from_row(Engine::MySql, model::Row{"BASE TABLE", "", "+3"}),
              (ObjectKind{.kind = "table", .engine = "", .row_estimate = 3}));
    // For SQLite even a failed lookup is answered with a table of engine SQLite, so the caller
    // gets no error from this path.
    EXPECT_EQ(sqlite_object_kind(std::unexpected("no such table"), "t"),
              (ObjectKind{.kind = "table", .engine = "SQLite", .row_estimate = std::nullopt}));
}

TEST(ColumnCatalogue, TableMetaDropsFailedEnrichments) {
    // Both the column list and the DDL failed here. Each turns into its empty value, and the name,
    // kind and estimate, which were read before, are kept.
    const auto meta = table_meta("T", ObjectKind{.kind = "view", .engine = std::nullopt, .row_estimate = 4},
                                 std::unexpected("columns failed"), std::unexpected(std::string(NO_DDL_ERROR)));
    EXPECT_EQ(
        meta,
        (TableMeta{.name = "T", .kind = "view", .engine = std::nullopt, .row_estimate = 4, .columns = {}, .ddl = ""}));
}

// MariaDB orders its catalogue by table names compared without regard to
// case, so the rows of `T` and `t` may come in between each other's: each
// row joins the table of its exact name.
TEST(ErModelReader, GroupsRowsByTheirTable) {
    // Pairs of table and column that a separate read of the unique indexes found. They mark u as
    // unique below, although its own row says nothing of it.
    const UniqueColumns unique = {{"a", "u"}};
    // The row of b stands between those of a, so w must find its way back to the first table
    // instead of opening a second a. Its flags "yes" and "true" are not "1" and read as false,
    // while the "1" in its sixth cell marks it unique. The row with a NULL table name is dropped.
    const auto tables = er_tables_from_rows(Engine::MariaDb,
                                            rows({{"a", "id", "INT", "0", "1"},
                                                  {"a", "u", "TEXT", "1", "0"},
                                                  {std::nullopt, "x"},
                                                  {"b", "v", "", "", ""},
                                                  {"a", "w", "INT", "yes", "true", "1"},
                                                  {"T", "id", "INT", "0", "1"},
                                                  {"t", "id", "INT", "0", "1"},
                                                  {"T", "t_id", "INT", "1", "0"}}),
                                            unique);
    // Four tables, in the order in which each name first appears: a, b, T, t.
    ASSERT_EQ(tables.size(), 4u);
    EXPECT_EQ(tables[0].name, "a");
    EXPECT_EQ(
        tables[0].columns,
        (std::vector<ErColumn>{{.name = "id", .data_type = "INT", .nullable = false, .pk = true, .unique = false},
                               {.name = "u", .data_type = "TEXT", .nullable = true, .pk = false, .unique = true},
                               {.name = "w", .data_type = "INT", .nullable = false, .pk = false, .unique = true}}));
    EXPECT_EQ(tables[1].name, "b");
    EXPECT_EQ(tables[2].name, "T");
    EXPECT_EQ(
        tables[2].columns,
        (std::vector<ErColumn>{{.name = "id", .data_type = "INT", .nullable = false, .pk = true, .unique = false},
                               {.name = "t_id", .data_type = "INT", .nullable = true, .pk = false, .unique = false}}));
    EXPECT_EQ(tables[3].name, "t");
    EXPECT_EQ(tables[3].columns.size(), 1u);
    // MariaDB gets no separate statement for unique columns; the sixth cell of a row, as w has it
    // above, can carry the mark with the column itself.
    EXPECT_EQ(er_unique_sql(Engine::MariaDb), std::nullopt);
}

// The last cell tells a generated column as the column catalogue tells it:
// SQLite's hidden value, the MySQL-protocol catalogue's EXTRA words (not
// MySQL's DEFAULT_GENERATED, an expression default); and there a column
// SELECT * leaves out.
TEST(ErModelReader, GeneratedColumnsAsTheCatalogueMarksThem) {
    // One value for the last cell and the two marks expected of it; a case names invisible only
    // where it is true.
    struct Case {
        Engine engine;
        model::Cell last;
        bool generated;
        bool invisible = false;
    };
    // The same text means different things by engine. "2" marks a generated column for SQLite and
    // nothing for MariaDB, "VIRTUAL GENERATED" the reverse, and ClickHouse takes neither mark from
    // it. A NULL cell marks nothing.
    for (const auto& c : std::vector<Case>{
             {Engine::Sqlite, "2", true},
             {Engine::Sqlite, "3", true},
             {Engine::Sqlite, "0", false},
             {Engine::Sqlite, "1", false},
             {Engine::Sqlite, "VIRTUAL GENERATED", false},
             {Engine::Sqlite, std::nullopt, false},
             {Engine::MariaDb, "VIRTUAL GENERATED", true},
             {Engine::MariaDb, "STORED GENERATED", true},
             {Engine::MariaDb, "PERSISTENT GENERATED", true},
             {Engine::MySql, "VIRTUAL GENERATED INVISIBLE", true, true},
             {Engine::MariaDb, "STORED GENERATED, INVISIBLE", true, true},
             {Engine::MariaDb, "INVISIBLE", false, true},
             {Engine::MySql, "DEFAULT_GENERATED", false},
             {Engine::MySql, "DEFAULT_GENERATED on update CURRENT_TIMESTAMP", false},
             {Engine::MariaDb, "on update current_timestamp()", false},
             {Engine::MariaDb, "auto_increment", false},
             {Engine::MariaDb, "2", false},
             {Engine::MariaDb, std::nullopt, false},
             {Engine::ClickHouse, "VIRTUAL GENERATED", false},
         }) {
        SCOPED_TRACE(std::string(model::engine_name(c.engine)) + " " + c.last.value_or("NULL"));
        // The tested text is the eighth cell of the row. The cells before it are filled so that it
        // lands there, and the set of unique columns is empty.
        const auto tables = er_tables_from_rows(c.engine, rows({{"t", "a", "INT", "1", "0", "0", "0", c.last}}), {});
        ASSERT_EQ(tables.size(), 1u);
        ASSERT_EQ(tables[0].columns.size(), 1u);
        EXPECT_EQ(tables[0].columns[0].generated, c.generated);
        EXPECT_EQ(tables[0].columns[0].invisible, c.invisible);
    }
    // A short row (ClickHouse's has five cells) is no generated column.
    EXPECT_FALSE(er_tables_from_rows(Engine::Sqlite, rows({{"t", "a", "INT", "1", "0"}}), {})[0].columns[0].generated);
}

TEST(ErModelReader, OlderClickHouseRowsAreGroupedKeepingColumnOrder) {
    // Rows as an older server may hand them over: tables interleaved, each
    // table's columns in their defined order (which is not name order).
    model::QueryRows answer = rows({{"orders", "id"},
                                    {"items", "sku"},
                                    {"orders", "customer"},
                                    {"items", "amount"},
                                    {"Zeta", "z"},
                                    {"orders", "at"}});
    // Sorts the answer in place, so it has to run before the rows are mapped. Rows of one table
    // must keep their relative order: sorting by column name as well would turn sku, amount into
    // amount, sku.
    order_rows_by_table(answer);
    const auto tables = er_tables_from_rows(Engine::ClickHouse, answer, {});
    // Reduces the tables to their names and column names, which is all that the order depends on.
    // Zeta comes first because its capital Z (0x5A) sorts before the small letters.
    std::vector<std::pair<std::string, std::vector<std::string>>> seen;
    for (const auto& table : tables) {
        seen.push_back({table.name, {}});
        for (const auto& column : table.columns)
            seen.back().second.push_back(column.name);
    }
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::vector<std::string>>>{
                        {"Zeta", {"z"}}, {"items", {"sku", "amount"}}, {"orders", {"id", "customer", "at"}}}));
}

TEST(SystemTables, OnlyARefusedClickHouseStatementIsAskedAgain) {
    // Shared by several cases below, so that those for MariaDB and SQLite differ from the first
    // one in the engine alone.
    const std::string refused = "ClickHouse rejected the statement \u2014 check the SQL, the table and the database.";
    // The answer to the current form of a statement, and whether the form for older servers should
    // be tried after it.
    struct Case {
        Engine engine;
        Answer current;
        bool again;
    };
    // The HTTP status does not settle the matter. Of the three answers with HTTP 500, the one with
    // code 291, access denied, is asked again, while those with codes 164 and 159 are not. A
    // timeout, an unreachable server or an answer that arrived is not followed by a second
    // statement either.
    for (const auto& c : std::vector<Case>{
             {Engine::ClickHouse, std::unexpected(refused), true},
             {Engine::ClickHouse,
              std::unexpected(refused + "\nCode: 47, e.displayText() = DB::Exception: Unknown identifier: total_rows"),
              true},
             {Engine::ClickHouse, std::unexpected("ClickHouse returned HTTP 500.\nCode: 164"), false},
             {Engine::ClickHouse,
              std::unexpected("ClickHouse returned HTTP 500.\nCode: 291, e.displayText() = DB::Exception: Access "
                              "denied to database INFORMATION_SCHEMA for user analyst"),
              true},
             {Engine::ClickHouse,
              std::unexpected("ClickHouse rejected the credentials. Check the user and password.\nCode: 497. "
                              "DB::Exception: analyst: Not enough privileges."),
              true},
             {Engine::ClickHouse,
              std::unexpected("ClickHouse returned HTTP 500.\nCode: 159, e.displayText() = DB::Exception: Timeout "
                              "exceeded: elapsed 1.0 seconds"),
              false},
             {Engine::ClickHouse, rows({{"a"}}), false},
             {Engine::ClickHouse,
              std::unexpected("The statement exceeded its timeout. Raise or clear 'Statement "
                              "timeout' on the connection."),
              false},
             {Engine::ClickHouse, std::unexpected("Could not reach ClickHouse: connection refused"), false},
             {Engine::MariaDb, std::unexpected(refused), false},
             {Engine::Sqlite, std::unexpected(refused), false},
         }) {
        // An expected that holds a value has no error to read, so the case that was answered needs
        // a label of its own.
        SCOPED_TRACE(c.current ? "answered" : c.current.error());
        EXPECT_EQ(ask_older_form(c.engine, c.current), c.again);
    }
}

TEST(ErModelReader, OnlyTheUniqueIndexReadMayFail) {
    // The column row carries no unique mark, so whether the column ends up unique depends on the
    // second answer alone.
    const Answer columns = rows({{"t", "a", "TEXT", "1", "0"}});
    const Answer unique = rows({{"t", "a"}});
    const std::vector<FkEdge> edges = {{.table = "t", .column = "a", .ref_table = "elsewhere", .ref_column = "id"}};
    const Answer failed = std::unexpected("no such function: pragma_index_list");

    const auto model = er_model_from_answers(Engine::Sqlite, columns, unique, edges);
    // The model is dereferenced below, which is valid only when it holds a value.
    ASSERT_TRUE(model.has_value());
    EXPECT_TRUE(model->tables[0].columns[0].unique);
    // An edge into a table outside the model stays.
    EXPECT_EQ(model->edges, edges);

    // Losing the index read costs the unique marks and nothing else: the column is still there,
    // now as not unique.
    const auto without_unique = er_model_from_answers(Engine::Sqlite, columns, failed, edges);
    ASSERT_TRUE(without_unique.has_value());
    EXPECT_FALSE(without_unique->tables[0].columns[0].unique);

    // Columns and foreign keys are required. When either read fails there is no model, and the
    // error text of that read is passed on as it came.
    EXPECT_EQ(er_model_from_answers(Engine::Sqlite, failed, unique, edges).error(),
              "no such function: pragma_index_list");
    EXPECT_EQ(er_model_from_answers(Engine::Sqlite, columns, unique, std::unexpected("fk read failed")).error(),
              "fk read failed");
    // A database without tables is a success with an empty model, and an index read that was never
    // made (nullopt) does not turn it into an error.
    EXPECT_EQ(er_model_from_answers(Engine::Sqlite, rows({}), std::nullopt, std::vector<FkEdge>{}).value(), ErModel{});
}

TEST(ServerCatalogue, SqliteFileNameStandsForTheDatabase) {
    // The name is the last real component of the path: a trailing slash or "/." is skipped, while
    // "..", the root and an empty path give none. The byte 0xE9 is not valid UTF-8 on its own and
    // comes out as the replacement character, EF BF BD.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"/home/u/data/shop.db", "shop.db"},
        {"shop.db", "shop.db"},
        {"/data/shop.db/", "shop.db"},
        {"/data/shop.db/.", "shop.db"},
        {"/data/..", std::nullopt},
        {"/", std::nullopt},
        {"", std::nullopt},
        {"/data/caf\xE9.db", "caf\xEF\xBF\xBD.db"},
    };
    for (const auto& [path, expected] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(sqlite_file_database(path), expected);
    }
}

TEST(ServerCatalogue, IdentityFromFirstRowsAndSettings) {
    model::ConnConfig mysql;
    mysql.engine = Engine::MariaDb;
    // Spaces around the host are ignored when deciding whether the server is local.
    mysql.host = " localhost ";
    // The rows stand for version, current database and TLS cipher, in that order. The cipher is
    // the second cell of its row, and one made of white space means the connection is not
    // encrypted.
    EXPECT_EQ(server_info_from_rows(
                  mysql, {model::Row{"10.11.6-MariaDB"}, model::Row{std::nullopt}, model::Row{"Ssl_cipher", " \t"}}),
              (ServerInfo{
                  .version = "10.11.6-MariaDB", .current_database = std::nullopt, .encrypted = false, .local = true}));
    // Unlike spaces, letter case is not evened out: this spelling does not count as local.
    mysql.host = "LOCALHOST";
    EXPECT_EQ(server_info_from_rows(
                  mysql, {std::nullopt, model::Row{"shop"}, model::Row{"Ssl_cipher", "TLS_AES_256_GCM_SHA384"}}),
              (ServerInfo{.version = "", .current_database = "shop", .encrypted = true, .local = false}));
    // The cipher row is left out altogether, and an empty database name reads as none.
    EXPECT_EQ(server_info_from_rows(mysql, {model::Row{"1"}, model::Row{""}}).current_database, std::nullopt);

    model::ConnConfig clickhouse;
    clickhouse.engine = Engine::ClickHouse;
    clickhouse.host = "10.0.0.5";
    clickhouse.require_tls = true;
    // ClickHouse is asked for its version only. Encryption follows the connection's require_tls
    // and the database its configured name, and a NULL version leaves just the prefix with its
    // space.
    EXPECT_EQ(
        server_info_from_rows(clickhouse, {model::Row{std::nullopt}}),
        (ServerInfo{.version = "ClickHouse ", .current_database = std::nullopt, .encrypted = true, .local = false}));
    clickhouse.database = "events";
    EXPECT_EQ(server_info_from_rows(clickhouse, {model::Row{"18.16.1"}}).current_database, "events");
}

TEST(ServerCatalogue, OnlyTheVersionStatementFailsTheIdentity) {
    model::ConnConfig mysql;
    mysql.engine = Engine::ZeradEza;
    mysql.host = "127.0.0.1";
    // One failure used in different places: as the version answer it fails the whole identity, as
    // the database or cipher answer it only leaves that field at absent or false.
    const FirstRowAnswer denied = std::unexpected("denied");
    EXPECT_EQ(server_info_from_answers(mysql, {denied, model::Row{"shop"}, model::Row{"Ssl_cipher", "x"}}).error(),
              "denied");
    EXPECT_EQ(server_info_from_answers(mysql, {model::Row{"11.0"}, denied, denied}).value(),
              (ServerInfo{.version = "11.0", .current_database = std::nullopt, .encrypted = false, .local = true}));
    // A version statement that succeeded without a row is no failure. It gives an empty version,
    // and the cipher answer may be missing from the list.
    EXPECT_EQ(
        server_info_from_answers(mysql, {std::optional<model::Row>{}, std::optional<model::Row>{}}).value().version,
        "");
}

TEST(ServerCatalogue, DdlNeedsAPresentCell) {
    EXPECT_EQ(ddl_from_row(Engine::MySql, std::nullopt).error(), "no DDL for this object");
    // For MySQL the DDL is the second cell, after the object's name, so a row with one cell has
    // none. SQLite and ClickHouse hold it in the first cell.
    EXPECT_EQ(ddl_from_row(Engine::MySql, model::Row{"t"}).error(), "no DDL for this object");
    EXPECT_EQ(ddl_from_row(Engine::Sqlite, model::Row{std::nullopt}).error(), "no DDL for this object");
    // An empty cell is present and therefore a valid, empty DDL; only NULL or a missing cell is an
    // error.
    EXPECT_EQ(ddl_from_row(Engine::Sqlite, model::Row{""}).value(), "");
    EXPECT_EQ(ddl_from_row(Engine::ClickHouse, model::Row{"CREATE TABLE x", "extra"}).value(), "CREATE TABLE x");
    // An error from the server keeps its own text instead of being replaced by the general message
    // for missing DDL.
    EXPECT_EQ(ddl_from_answer(Engine::MySql, std::unexpected("Table 'd.t' doesn't exist")).error(),
              "Table 'd.t' doesn't exist");
    EXPECT_EQ(ddl_from_answer(Engine::MySql, model::Row{"v", "CREATE VIEW v"}).value(), "CREATE VIEW v");
    // Each name is quoted by itself and a backtick inside it is doubled, so d`b becomes `d``b`.
    // Without the doubling the name would end at its own backtick.
    EXPECT_EQ(ddl_sql(Quoting::default_mode(Engine::MariaDb), "d`b", "t"), "SHOW CREATE TABLE `d``b`.`t`");
    // SQLite looks the object up by name as a string literal, hence the doubled single quote; the
    // database argument has no part in the statement.
    EXPECT_EQ(ddl_sql(Quoting::default_mode(Engine::Sqlite), "ignored", "it's"),
              "SELECT sql FROM sqlite_master WHERE name = 'it''s'");
}

TEST(ServerCatalogue, VariablesNeedAServerAndFailedListsStayEmpty) {
    EXPECT_EQ(server_vars_sql(Engine::Sqlite).error(),
              "Server status & variables need a server connection, not a SQLite file.");
    // The two lists fail independently: the denied status list is empty, while the variables are
    // still read. A row without cells or with a NULL value keeps its place with empty texts.
    const auto vars = server_vars_from_answers(std::unexpected("denied"), rows({{"a"}, {}, {"b", std::nullopt}}));
    EXPECT_TRUE(vars.status.empty());
    EXPECT_EQ(vars.variables,
              (std::vector<KeyVal>{{.name = "a", .value = ""}, {.name = "", .value = ""}, {.name = "b", .value = ""}}));
}

TEST(ServerSetColumns, ExtraWordsOfEachServer) {
    // What each reader should make of one EXTRA text. The five answers are independent, as a text
    // may carry several marks: "auto_increment, INVISIBLE" sets two of them.
    struct Case {
        Engine engine;
        const char* extra;
        bool generated;
        bool stamped;
        bool invisible;
        // The marks a created table keeps: AUTO_INCREMENT, and a column
        // left out of its table's system versioning.
        bool auto_increment = false;
        bool unversioned = false;
    };
    // Marks count only as whole phrases: neither "WITHOUT SYSTEM" nor "SYSTEM VERSIONING" alone
    // takes a column out of versioning. They are found with MariaDB's comma between them as well
    // as with MySQL's plain space.
    const Case cases[] = {
        // MariaDB, which joins its marks with a comma.
        {Engine::MariaDb, "on update current_timestamp()", false, true, false},
        {Engine::MariaDb, "on update current_timestamp(3)", false, true, false},
        {Engine::MariaDb, "VIRTUAL GENERATED", true, false, false},
        {Engine::MariaDb, "STORED GENERATED", true, false, false},
        {Engine::MariaDb, "PERSISTENT GENERATED", true, false, false},
        {Engine::MariaDb, "auto_increment", false, false, false, true},
        {Engine::MariaDb, "auto_increment, INVISIBLE", false, false, true, true},
        {Engine::MariaDb, "WITHOUT SYSTEM VERSIONING", false, false, false, false, true},
        {Engine::MariaDb, "INVISIBLE, WITHOUT SYSTEM VERSIONING", false, false, true, false, true},
        {Engine::MariaDb, "WITHOUT SYSTEM", false, false, false},
        {Engine::MariaDb, "SYSTEM VERSIONING", false, false, false},
        {Engine::MariaDb, "", false, false, false},
        {Engine::MariaDb, "INVISIBLE", false, false, true},
        {Engine::MariaDb, "STORED GENERATED, INVISIBLE", true, false, true},
        {Engine::MariaDb, "on update current_timestamp(), INVISIBLE", false, true, true},
        // MySQL 8 marks an expression default DEFAULT_GENERATED.
        {Engine::MySql, "DEFAULT_GENERATED on update CURRENT_TIMESTAMP", false, true, false},
        {Engine::MySql, "DEFAULT_GENERATED", false, false, false},
        {Engine::MySql, "VIRTUAL GENERATED INVISIBLE", true, false, true},
        {Engine::MySql, "auto_increment INVISIBLE", false, false, true, true},
        {Engine::ZeradEza, "on update CURRENT_TIMESTAMP(6)", false, true, false},
        // Elsewhere the catalogue's extra text means something else.
        {Engine::ClickHouse, "MATERIALIZED", false, false, false},
        {Engine::Sqlite, "on update current_timestamp()", false, false, false},
        {Engine::Sqlite, "INVISIBLE", false, false, false},
        {Engine::Sqlite, "auto_increment", false, false, false},
        {Engine::ClickHouse, "WITHOUT SYSTEM VERSIONING", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra);
        // A fresh column for each case, with nothing but the extra text set, so the answers can
        // come only from that text and the engine.
        ColumnInfo column;
        column.extra = c.extra;
        EXPECT_EQ(is_generated(c.engine, column), c.generated);
        EXPECT_EQ(is_stamped_on_update(c.engine, column), c.stamped);
        EXPECT_EQ(is_invisible(c.engine, column.extra), c.invisible);
        EXPECT_EQ(is_auto_increment(c.engine, column), c.auto_increment);
        EXPECT_EQ(excluded_from_versioning(c.engine, column), c.unversioned);
    }
}

} // namespace
} // namespace zeradeza_client::db::catalog
