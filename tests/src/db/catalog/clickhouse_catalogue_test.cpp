// The catalogue statements of ClickHouse against the real server, and the
// records their answers map to. Debian's server is old: where it lacks a
// catalogue column or table a statement uses, the statement must be refused in
// the way that makes the readers ask its older form, and that form must give
// the same records; on a newer server both forms must.
#include "db/catalog/column_catalogue.hpp"
#include "db/catalog/er_model_reader.hpp"
#include "db/catalog/object_catalogue.hpp"
#include "db/catalog/server_catalogue.hpp"
#include "db/engine/clickhouse/client.hpp"
#include "db/sqltext/sql_quote.hpp"

#include "zc_test/clickhouse_service.hpp"
#include "zc_test/test_env.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>

namespace zeradeza_client::db::catalog {
namespace {

using model::Engine;
using Answer = std::expected<model::QueryRows, std::string>;

// The engine tag handed to the quoting helpers, the statement builders and the row mappers here,
// so that a statement and the mapper of its answer agree on the dialect.
constexpr Engine CLICKHOUSE = Engine::ClickHouse;

// GoogleTest builds a fresh fixture for every test, so each one starts from a newly created
// database and cannot see what another left behind. A test builds a statement, sends it through
// answer, fetch or both_forms, and hands the rows to the mapper under test.
class ClickHouseCatalogue : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip or a fatal failure raised inside a helper ends just that helper, so SetUp has to
        // look at both states itself before it goes on. Without the check on the next line it
        // would send statements to an endpoint that was not filled in.
        zc_test::require_clickhouse(m_endpoint);
        if (IsSkipped() || HasFatalFailure()) return;
        m_config.engine = CLICKHOUSE;
        // The host matters to the identity test alone, which passes this configuration to
        // server_info_from_rows; the statements themselves travel through m_endpoint.
        m_config.host = zc_test::env("ZC_CLICKHOUSE_HOST").value_or("");

        // The process id keeps test processes running at once on one machine out of each other's
        // database. The name is set after the check above, because TearDown takes a non-empty name
        // to mean that there may be something to drop.
        m_db = "schema_ch_" + std::to_string(::getpid());
        const auto db = quote_ident(CLICKHOUSE, m_db);
        // The order counts: the database comes first, the view needs the table it selects from,
        // and the inserts need both tables. The leading DROP clears what an interrupted run with
        // the same process id may have left.
        for (const auto& sql : {
                 "DROP DATABASE IF EXISTS " + db,
                 "CREATE DATABASE " + db,
                 // A primary key shorter than the sorting key, nullable and
                 // wrapped-nullable types, and both kinds of defaults.
                 "CREATE TABLE " + db +
                     ".events (id UInt64, day Date, name Nullable(String), tags Array(Nullable(String)), score "
                     "Float64 DEFAULT 1.5, label String MATERIALIZED toString(id)) ENGINE = MergeTree() PARTITION BY "
                     "day ORDER BY (id, day) PRIMARY KEY id",
                 "CREATE TABLE " + db + ".plain (x String) ENGINE = TinyLog",
                 "CREATE VIEW " + db + ".recent AS SELECT id FROM " + db + ".events",
                 // Three rows in two partitions, so two parts; the Log-family
                 // table keeps no parts and has no count, not a count of 0.
                 "INSERT INTO " + db +
                     ".events (id, day) VALUES (1, '2020-01-01'), (2, '2020-01-02'), (3, '2020-01-02')",
                 "INSERT INTO " + db + ".plain VALUES ('a')",
             }) {
            // Each statement is a request of its own, and the first refusal ends SetUp with the
            // statement in the message. GoogleTest then leaves out the test body but still calls
            // TearDown, so a half-built database is dropped too.
            auto reply = clickhouse::clickhouse_post(m_endpoint, sql, std::nullopt, false, 0);
            ASSERT_TRUE(reply.has_value()) << sql << ": " << reply.error();
        }
    }

    // Runs after a skipped or failed SetUp as well, which is why it looks at the name first. The
    // result of the DROP is discarded, so a failed clean-up does not turn a passing test red; IF
    // EXISTS covers a database that was not created.
    void TearDown() override {
        if (m_db.empty()) return;
        (void)clickhouse::clickhouse_post(m_endpoint, "DROP DATABASE IF EXISTS " + quote_ident(CLICKHOUSE, m_db),
                                          std::nullopt, false, 0);
    }

    // Hands back the refusal as a value instead of failing the test, for the callers that expect
    // an error or want to judge it.
    Answer answer(const std::string& sql) { return clickhouse::clickhouse_query(m_endpoint, sql, std::nullopt, 0); }

    // For statements that must succeed. A function that returns a value cannot use the ASSERT
    // macros, so a refusal is recorded as a failure and empty rows go back; callers that index
    // into the result need a size check of their own. The error is read just when the check fails,
    // so it is not touched on a result that holds rows.
    model::QueryRows fetch(const std::string& sql) {
        auto result = answer(sql);
        EXPECT_TRUE(result.has_value()) << sql << ": " << result.error();
        return result.value_or(model::QueryRows{});
    }

    // Whether this server's catalogue has the column (or, with an empty
    // column, the database).
    bool server_has(std::string_view database, std::string_view table, std::string_view column) {
        // count() without GROUP BY answers one row even when nothing matches, so an absent
        // database, table or column gives 0 instead of an error. The names are compared as string
        // literals, which makes their case significant: INFORMATION_SCHEMA and information_schema
        // are different databases here.
        const auto sql = "SELECT count() FROM system.columns WHERE database = " +
                         sql_literal(Quoting::default_mode(CLICKHOUSE), database) +
                         " AND table = " + sql_literal(Quoting::default_mode(CLICKHOUSE), table) +
                         " AND name = " + sql_literal(Quoting::default_mode(CLICKHOUSE), column);
        const auto rows = fetch(sql);
        // The count arrives as text, hence the comparison with "0". Empty rows mean that fetch has
        // already recorded a failure, and the answer is then no.
        return !rows.rows.empty() && rows.rows[0][0] != "0";
    }

    // The rows of both forms of a statement: the current form where the
    // server has what it names (else it must be refused so that the readers
    // ask again), and the older form, which every server must answer.
    std::vector<model::QueryRows> both_forms(const std::function<std::string(SystemTables)>& statement,
                                             bool supported) {
        std::vector<model::QueryRows> forms;
        // The current form is sent even where the server is known to lack something, because the
        // way it is refused is part of what is tested.
        const auto current = answer(statement(SystemTables::Current));
        if (supported) {
            EXPECT_TRUE(current.has_value()) << current.error();
            // After a failed check this adds an empty set of rows, so the caller's loop still runs
            // and shows what the mapper makes of it.
            forms.push_back(current.value_or(model::QueryRows{}));
        } else {
            // A refusal alone is not enough: ask_older_form must accept it, since a reader that
            // did not recognise it would not go on to the older statement. The message says
            // "answered" when the server unexpectedly took the statement, as there is no error to
            // read then.
            EXPECT_TRUE(ask_older_form(CLICKHOUSE, current)) << (current ? "answered" : current.error());
        }
        // The result holds two sets of rows on a server that supports the current form and one
        // otherwise. Looping over it puts the same expectations to both forms, which is how their
        // agreement is checked.
        forms.push_back(fetch(statement(SystemTables::Older)));
        return forms;
    }

    clickhouse::ClickHouseEndpoint m_endpoint;
    model::ConnConfig m_config;
    std::string m_db;
};

TEST_F(ClickHouseCatalogue, DatabasesLeaveOutSystemOnes) {
    const auto names = databases_from_rows(CLICKHOUSE, fetch(*databases_sql(CLICKHOUSE)));
    // Finding the test's own database shows that the list was really read; on an empty list the
    // checks for hidden names below would pass without proving anything.
    EXPECT_NE(std::find(names.begin(), names.end(), m_db), names.end());
    for (const char* hidden : {"default", "system", "information_schema", "INFORMATION_SCHEMA"})
        EXPECT_EQ(std::find(names.begin(), names.end(), hidden), names.end()) << hidden;
}

TEST_F(ClickHouseCatalogue, ObjectsWithEngineKinds) {
    // The probe names the one column that the current form relies on and an old server may lack.
    // It must follow the statement: if objects_sql came to use another newer column, this would
    // have to ask for that one.
    const bool has_total_rows = server_has("system", "tables", "total_rows");
    for (const auto& rows : both_forms(
             [&](SystemTables t) { return objects_sql(Quoting::default_mode(CLICKHOUSE), m_db, t); }, has_total_rows)) {
        const auto objects = objects_from_rows(rows);
        // Fatal, because the lines below index into the list. The records are expected in name
        // order with tables and views mixed. A form that joined the parts without grouping them
        // would list events twice, once per part, and fail here.
        ASSERT_EQ(objects.size(), 3u);
        // The estimate must cover both parts: the partition of 2020-01-01 holds one row and that
        // of 2020-01-02 holds two, so a count taken from a single part would give 1 or 2 instead
        // of 3.
        EXPECT_EQ(objects[0], (SchemaObject{.name = "events", .kind = "table", .row_estimate = 3}));
        // The table does hold one row, so an estimate of 0 would be wrong and not merely vague; an
        // absent value says that the catalogue does not know.
        EXPECT_EQ(objects[1], (SchemaObject{.name = "plain", .kind = "table", .row_estimate = std::nullopt}));
        EXPECT_EQ(objects[2], (SchemaObject{.name = "recent", .kind = "view", .row_estimate = std::nullopt}));
    }
}

TEST_F(ClickHouseCatalogue, SchemaMapFromEitherCatalogue) {
    // The probe asks system.columns about the INFORMATION_SCHEMA view itself, so a server without
    // that database answers 0 and the older form is tested alone.
    const bool has_information_schema = server_has("INFORMATION_SCHEMA", "COLUMNS", "COLUMN_NAME");
    for (const auto& rows :
         both_forms([&](SystemTables t) { return schema_map_sql(Quoting::default_mode(CLICKHOUSE), m_db, t); },
                    has_information_schema)) {
        const auto map = schema_map_from_rows(rows);
        // at() throws for a name that is not in the map, and GoogleTest reports the exception as a
        // failure of this test.
        EXPECT_EQ(map.at("plain"), std::vector<std::string>{"x"});
        // The columns must keep the order of the declaration. Sorted by name, day would come
        // before id and label before name.
        EXPECT_EQ(map.at("events"), (std::vector<std::string>{"id", "day", "name", "tags", "score", "label"}));
        EXPECT_EQ(map.at("recent"), std::vector<std::string>{"id"});
    }
}

// The expected records pin several rules. The key mark follows the primary key, so day stays
// unmarked although it is in the sorting key. Nullable means that the column itself takes NULL, so
// Array(Nullable(String)) is not nullable. A default is its expression as text, with its kind,
// DEFAULT or MATERIALIZED, in the extra field.
TEST_F(ClickHouseCatalogue, ColumnsWithKeysNullabilityAndDefaults) {
    const bool has_position = server_has("system", "columns", "position");
    for (const auto& rows :
         both_forms([&](SystemTables t) { return columns_sql(Quoting::default_mode(CLICKHOUSE), m_db, "events", t); },
                    has_position))
        EXPECT_EQ(columns_from_rows(CLICKHOUSE, rows), (std::vector<ColumnInfo>{
                                                           {.name = "id",
                                                            .data_type = "UInt64",
                                                            .nullable = false,
                                                            .key = "PRI",
                                                            .default_value = std::nullopt,
                                                            .extra = ""},
                                                           {.name = "day",
                                                            .data_type = "Date",
                                                            .nullable = false,
                                                            .key = "",
                                                            .default_value = std::nullopt,
                                                            .extra = ""},
                                                           {.name = "name",
                                                            .data_type = "Nullable(String)",
                                                            .nullable = true,
                                                            .key = "",
                                                            .default_value = std::nullopt,
                                                            .extra = ""},
                                                           {.name = "tags",
                                                            .data_type = "Array(Nullable(String))",
                                                            .nullable = false,
                                                            .key = "",
                                                            .default_value = std::nullopt,
                                                            .extra = ""},
                                                           {.name = "score",
                                                            .data_type = "Float64",
                                                            .nullable = false,
                                                            .key = "",
                                                            .default_value = "1.5",
                                                            .extra = "DEFAULT"},
                                                           {.name = "label",
                                                            .data_type = "String",
                                                            .nullable = false,
                                                            .key = "",
                                                            .default_value = "toString(id)",
                                                            .extra = "MATERIALIZED"},
                                                       }));
}

TEST_F(ClickHouseCatalogue, NoForeignKeysAndNothingSentForThem) {
    // No statement at all is the expected result, as opposed to a statement that answers no rows;
    // a caller has to test the optional before it sends anything.
    EXPECT_EQ(table_foreign_keys_sql(Quoting::default_mode(CLICKHOUSE), m_db, "events"), std::nullopt);
    EXPECT_EQ(all_foreign_keys_sql(Quoting::default_mode(CLICKHOUSE), m_db), std::nullopt);
}

TEST_F(ClickHouseCatalogue, ErTablesLeaveOutViews) {
    // There is no separate statement for unique columns, so the mapper below gets an empty third
    // argument and marks none as unique.
    EXPECT_EQ(er_unique_sql(CLICKHOUSE), std::nullopt);
    const bool has_position = server_has("system", "columns", "position");
    // Taken by value, unlike in the other loops, because the next step reorders the rows in place.
    for (auto rows :
         both_forms([&](SystemTables t) { return er_columns_sql(Quoting::default_mode(CLICKHOUSE), m_db, t); },
                    has_position)) {
        // Must come before the mapping: the rows are brought into table order first, and the
        // positions checked below, events and then plain, rest on that.
        order_rows_by_table(rows);
        const auto tables = er_tables_from_rows(CLICKHOUSE, rows, {});
        // Two of the three objects in the database: the view recent has columns in the catalogue
        // too but must not become a table of the diagram.
        ASSERT_EQ(tables.size(), 2u);
        EXPECT_EQ(tables[0].name, "events");
        ASSERT_EQ(tables[0].columns.size(), 6u);
        EXPECT_EQ(tables[0].columns[0],
                  (ErColumn{.name = "id", .data_type = "UInt64", .nullable = false, .pk = true, .unique = false}));
        // By position, 1 is day, which is in the sorting key but not in the primary key; 2 is
        // name, a Nullable(String); 3 is tags, whose elements may be NULL while the array may not;
        // 5 is the materialized label.
        EXPECT_FALSE(tables[0].columns[1].pk);
        EXPECT_TRUE(tables[0].columns[2].nullable);
        EXPECT_FALSE(tables[0].columns[3].nullable);
        EXPECT_EQ(tables[0].columns[5].name, "label");
        EXPECT_EQ(
            tables[1],
            (ErTable{
                .name = "plain",
                .columns = {{.name = "x", .data_type = "String", .nullable = false, .pk = false, .unique = false}}}));
    }
}

TEST_F(ClickHouseCatalogue, ObjectKindFromTheTableEngine) {
    const bool has_total_rows = server_has("system", "tables", "total_rows");
    // Gives one ObjectKind per form of the statement, so the loops below compare each form with
    // the same record. An answer without rows becomes an absent row, which is how the mapper
    // learns that the object does not exist.
    auto kinds_of = [&](const char* table) {
        std::vector<ObjectKind> kinds;
        for (const auto& rows : both_forms(
                 [&](SystemTables t) { return *object_kind_sql(Quoting::default_mode(CLICKHOUSE), m_db, table, t); },
                 has_total_rows))
            kinds.push_back(object_kind_from_row(
                CLICKHOUSE, rows.rows.empty() ? std::nullopt : std::optional<model::Row>(rows.rows.front())));
        return kinds;
    };
    for (const auto& events : kinds_of("events"))
        EXPECT_EQ(events, (ObjectKind{.kind = "table", .engine = "MergeTree", .row_estimate = 3}));
    // The engine name is reported as the server spells it, while the kind is reduced to table or
    // view.
    for (const auto& plain : kinds_of("plain"))
        EXPECT_EQ(plain, (ObjectKind{.kind = "table", .engine = "TinyLog", .row_estimate = std::nullopt}));
    for (const auto& recent : kinds_of("recent"))
        EXPECT_EQ(recent, (ObjectKind{.kind = "view", .engine = "View", .row_estimate = std::nullopt}));
    // For an unknown table the statement has to succeed with no rows, since fetch would count an
    // error as a failure; the mapper then gives a default record.
    for (const auto& missing : kinds_of("missing"))
        EXPECT_EQ(missing, ObjectKind{});
}

TEST_F(ClickHouseCatalogue, DdlIsTheFirstColumn) {
    // A refusal is recorded as a failure and then mapped like a missing row, so the lambda returns
    // the same type on both paths and the error is not dereferenced.
    auto ddl_of = [&](const char* table) {
        const auto result = answer(ddl_sql(Quoting::default_mode(CLICKHOUSE), m_db, table));
        EXPECT_TRUE(result.has_value()) << result.error();
        if (!result || result->rows.empty()) return ddl_from_row(CLICKHOUSE, std::nullopt);
        return ddl_from_row(CLICKHOUSE, result->rows.front());
    };
    // rfind with position 0 looks at the start of the text alone, so the result is 0 for a
    // matching prefix and npos otherwise. The names stand unquoted in the server's text, which
    // suits a name of letters, digits and underscores like this one.
    EXPECT_EQ(ddl_of("events").value().rfind("CREATE TABLE " + m_db + ".events", 0), 0u);
    EXPECT_EQ(ddl_of("recent").value().rfind("CREATE VIEW " + m_db + ".recent", 0), 0u);
    // Unlike the query for the kind, asking for the text of an unknown table is an error, so
    // readers must expect a refusal here and not an empty answer.
    EXPECT_FALSE(answer(ddl_sql(Quoting::default_mode(CLICKHOUSE), m_db, "missing")).has_value());
}

TEST_F(ClickHouseCatalogue, IdentityFromVersionAndSettings) {
    // One entry per statement, in the order of server_info_sql. An answer without rows still adds
    // an empty entry, since leaving it out would shift the later answers to the wrong place.
    std::vector<std::optional<model::Row>> rows;
    for (const auto& sql : server_info_sql(CLICKHOUSE)) {
        const auto rows_of = fetch(sql);
        rows.push_back(rows_of.rows.empty() ? std::nullopt : std::optional<model::Row>(rows_of.rows.front()));
    }
    const auto info = server_info_from_rows(m_config, rows);
    EXPECT_EQ(info.version.rfind("ClickHouse ", 0), 0u) << info.version;
    // The configuration names no database, and none may be reported in its place.
    EXPECT_EQ(info.current_database, std::nullopt);
    EXPECT_FALSE(info.encrypted);
    EXPECT_TRUE(info.local);
}

TEST_F(ClickHouseCatalogue, MetricsAndSettings) {
    const auto sql = server_vars_sql(CLICKHOUSE);
    ASSERT_TRUE(sql.has_value());
    // Both answers go in as they came, refusals included, so it is left to the mapper to deal with
    // a failed one; the checks below then need content in both lists.
    const auto vars = server_vars_from_answers(answer(sql->status), answer(sql->variables));
    EXPECT_FALSE(vars.status.empty());
    // The comparison is strict, as is_sorted requires, so two neighbours with equal names still
    // count as sorted.
    EXPECT_TRUE(std::is_sorted(vars.status.begin(), vars.status.end(),
                               [](const KeyVal& a, const KeyVal& b) { return a.name < b.name; }));
    EXPECT_TRUE(std::any_of(vars.variables.begin(), vars.variables.end(),
                            [](const KeyVal& kv) { return kv.name == "max_threads"; }));
}

} // namespace
} // namespace zeradeza_client::db::catalog
