// Change sets against real tables: previewed as the statements that run,
// applied in one transaction, and rolled back whole when a statement fails
// or a keyed edit does not touch exactly its one row.
#include "table_command_fixture.hpp"

#include "tools/edit/change_statements.hpp"
#include "zc_test/catalogue_column.hpp"

namespace zeradeza_client::commands {
namespace {

using tools::edit::ChangeSet;
using Strings = std::vector<std::string>;

class ApplyChanges : public TableCommandTest, public ::testing::WithParamInterface<EngineCase> {
protected:
    void SetUp() override {
        open_engine(GetParam(), std::string("changes-") + GetParam().name, true, model::Environment::Prod);
        if (IsSkipped() || HasFatalFailure()) return;
        execute({"CREATE TABLE " + table("people") +
                     " (id INT NOT NULL PRIMARY KEY, name VARCHAR(40) NULL, team VARCHAR(10) NULL)",
                 "INSERT INTO " + table("people") + " VALUES (1, 'Ann', 'red'), (2, 'Bo', 'red'), (3, 'Cy', 'blue')"});
    }

    ChangeSet changes() const {
        ChangeSet set;
        set.database = m_db;
        set.table = "people";
        set.pk_column = "id";
        return set;
    }

    std::vector<model::Row> people() {
        return fetch("SELECT id, name, team FROM " + table("people") + " ORDER BY id").rows;
    }

    const std::vector<model::Row> UNTOUCHED = {{"1", "Ann", "red"}, {"2", "Bo", "red"}, {"3", "Cy", "blue"}};

    zc_test::Bytes apply_args(const ChangeSet& set, bool confirm = false, const std::string& id = "") const {
        return command_args(id.empty() ? m_id : id, set, confirm);
    }
    std::uint64_t apply(const ChangeSet& set) { return call_as<std::uint64_t>("apply_changes", apply_args(set)); }
    std::string apply_error(const ChangeSet& set) { return call_error("apply_changes", apply_args(set)); }
    // The statements of `set`, whose values and keys take the types of the
    // columns they name.
    Strings statements(const ChangeSet& set) const {
        using zc_test::catalogue_column;
        return tools::edit::change_statements(set, db::Quoting::default_mode(m_engine),
                                              {catalogue_column("id", "int"), catalogue_column("name", "varchar(40)"),
                                               catalogue_column("team", "varchar(10)")})
            .value();
    }
};

TEST_P(ApplyChanges, MixedEditsApplyAsPreviewed) {
    auto set = changes();
    set.inserts = {{{{"id", "10"}, {"name", "O'Hara \\ x"}, {"team", std::nullopt}}}};
    set.updates = {{"1", {{"name", "Ann2"}}}, {"2", {{"team", std::nullopt}}}};
    set.deletes = {"3"};
    const auto preview = call_as<Strings>("preview_changes", command_args(m_id, set));
    EXPECT_EQ(preview, statements(set));
    ASSERT_EQ(preview.size(), 4u);
    EXPECT_TRUE(preview[0].starts_with("INSERT INTO " + table("people") + " (`id`, `name`, `team`) VALUES ('10', "))
        << preview[0];
    // Nothing was sent by the preview.
    EXPECT_EQ(people(), UNTOUCHED);

    EXPECT_EQ(apply(set), 4u);
    EXPECT_EQ(people(), (std::vector<model::Row>{
                            {"1", "Ann2", "red"}, {"2", "Bo", std::nullopt}, {"10", "O'Hara \\ x", std::nullopt}}));
}

TEST_P(ApplyChanges, AFailingStatementRollsEverythingBack) {
    auto set = changes();
    // The second insert repeats a key.
    set.inserts = {{{{"id", "11"}, {"name", "new"}}}, {{{"id", "1"}, {"name", "dup"}}}};
    set.deletes = {"2"};
    const auto error = apply_error(set);
    EXPECT_TRUE(error.starts_with("command failed: ")) << error;
    EXPECT_EQ(error.find("Nothing was applied"), std::string::npos) << error;
    EXPECT_EQ(people(), UNTOUCHED);
}

TEST_P(ApplyChanges, KeyedEditsMustTouchExactlyOneRow) {
    struct Case {
        const char* name;
        ChangeSet set;
        const char* statement;
        int rows;
    };
    auto missing_update = changes();
    missing_update.inserts = {{{{"id", "12"}}}};
    missing_update.updates = {{"99", {{"name", "ghost"}}}};
    auto missing_delete = changes();
    missing_delete.updates = {{"1", {{"name", "Ann2"}}}};
    missing_delete.deletes = {"98"};
    // Not the table's key: the edit would reach two rows.
    auto two_rows = changes();
    two_rows.pk_column = "team";
    two_rows.updates = {{"red", {{"name", "both"}}}};
    for (const auto& c :
         {Case{"missing_update", missing_update, "UPDATE", 0}, Case{"missing_delete", missing_delete, "DELETE", 0},
          Case{"two_rows", two_rows, "UPDATE", 2}}) {
        SCOPED_TRACE(c.name);
        const auto planned = statements(c.set);
        const auto& statement = *std::find_if(planned.begin(), planned.end(),
                                              [&](const std::string& s) { return s.starts_with(c.statement); });
        EXPECT_EQ(apply_error(c.set), "command failed: Nothing was applied: " + statement + " touched " +
                                          std::to_string(c.rows) +
                                          " rows instead of exactly one, so every change was rolled back. Reload the "
                                          "table and edit again.");
        EXPECT_EQ(people(), UNTOUCHED);
    }
}

TEST_P(ApplyChanges, AnUpdateThatChangesNothingStillTouchesItsRow) {
    auto set = changes();
    set.updates = {{"1", {{"name", "Ann"}, {"team", "red"}}}};
    set.deletes = {"3"};
    // The MySQL-protocol engines count changed rows, SQLite matched ones.
    EXPECT_EQ(apply(set), m_engine == Engine::Sqlite ? 2u : 1u);
    EXPECT_EQ(people(), (std::vector<model::Row>{{"1", "Ann", "red"}, {"2", "Bo", "red"}}));
}

TEST_P(ApplyChanges, Guards) {
    auto set = changes();
    set.deletes = {"1"};
    // The guarded connection is read-only and production: read-only wins,
    // whatever the confirmation says.
    EXPECT_EQ(call_error("apply_changes", apply_args(set, true, m_guarded_id)),
              "command failed: Connection '" + m_record.name + "' is read-only — refusing to write.");
    // The preview answers there all the same.
    EXPECT_EQ(call_as<Strings>("preview_changes", command_args(m_guarded_id, set)).size(), 1u);
    EXPECT_EQ(call_error("apply_changes", apply_args(set, false, "nope")),
              "command failed: no open connection with id 'nope'");

    auto keyless = set;
    keyless.pk_column = "";
    const std::string no_key =
        "command failed: This table has no single-column primary key; updates and deletes are disabled.";
    EXPECT_EQ(call_error("apply_changes", apply_args(keyless)), no_key);
    EXPECT_EQ(call_error("preview_changes", command_args(m_id, keyless)), no_key);
    EXPECT_EQ(people(), UNTOUCHED);

    // Inserts alone need no key; an empty set sends nothing.
    keyless.deletes.clear();
    keyless.inserts = {{{{"id", "4"}}}};
    EXPECT_EQ(apply(keyless), 1u);
    EXPECT_EQ(apply(changes()), 0u);
}

// A table keyed by one binary column (a UUID held as BINARY(16), a title as
// VARBINARY, a SQLite BLOB) pages by offset, for its cells show the key
// only by its size: the grid names no row, and the refusal of its edits
// says so rather than that the table has no key. A change set made by hand
// that names a row by that size is refused as such, or on SQLite, whose
// row keys are stored values, finds no row; either way nothing is written.
TEST_P(ApplyChanges, ABinaryKeySaysWhyItsRowsCannotBeEdited) {
    const bool sqlite = m_engine == Engine::Sqlite;
    const std::string type = sqlite ? "BLOB" : "binary(16)";
    execute({"CREATE TABLE " + table("uuids") + " (id " + (sqlite ? "BLOB" : "BINARY(16)") +
                 " NOT NULL PRIMARY KEY, name VARCHAR(10))",
             "INSERT INTO " + table("uuids") + " VALUES (X'00112233445566778899AABBCCDDEEFF', 'one')"});
    const auto page = call_as<tools::browse::BrowsePage>(
        "browse_table",
        command_args(m_id, m_db, std::string("uuids"), std::optional<std::string>(), std::uint32_t{1000},
                     std::vector<tools::browse::Filter>{}, std::vector<tools::browse::Sort>{}));
    EXPECT_EQ(page.keyset_column, std::nullopt);
    ASSERT_EQ(page.rows, (std::vector<model::Row>{{"[16 bytes]", "one"}}));

    // As the table tab sends it: without a key column.
    ChangeSet set;
    set.database = m_db;
    set.table = "uuids";
    set.updates = {{"[16 bytes]", {{"name", "two"}}}};
    const std::string refusal = "command failed: This table's primary key `id` (" + type +
                                ") holds bytes that the grid shows only by their size, so they cannot name its rows; "
                                "updates and deletes are disabled.";
    EXPECT_EQ(call_error("preview_changes", command_args(m_id, set)), refusal);
    EXPECT_EQ(apply_error(set), refusal);
    set.updates.clear();
    set.deletes = {"[16 bytes]"};
    EXPECT_EQ(apply_error(set), refusal);

    set.pk_column = "id";
    EXPECT_EQ(apply_error(set),
              sqlite ? "command failed: Nothing was applied: DELETE FROM `uuids` WHERE `id` = '[16 bytes]'; touched 0 "
                       "rows instead of exactly one, so every change was rolled back. Reload the table and edit again."
                     : "command failed: `id` (" + type +
                           ") holds bytes, and '[16 bytes]' is only the size the grid shows for them, not a value.");
    EXPECT_EQ(fetch("SELECT HEX(id), name FROM " + table("uuids")).rows,
              (std::vector<model::Row>{{"00112233445566778899AABBCCDDEEFF", "one"}}));
}

TEST_P(ApplyChanges, ProductionNeedsConfirmation) {
    auto production = m_record;
    production.id = m_id + "-prod";
    production.name = "prod orders";
    auto connect = m_shared_broker->connect(production);
    ASSERT_TRUE(run(std::move(connect)));
    auto set = changes();
    set.deletes = {"3"};
    EXPECT_EQ(call_error("apply_changes", apply_args(set, false, production.id)),
              "command failed: PRODUCTION_CONFIRM_REQUIRED: this operation targets the production connection 'prod "
              "orders'.");
    EXPECT_EQ(people(), UNTOUCHED);
    EXPECT_EQ(call_as<std::uint64_t>("apply_changes", apply_args(set, true, production.id)), 1u);
    EXPECT_EQ(people().size(), 2u);
    run(m_shared_broker->disconnect(production.id));
}

INSTANTIATE_TEST_SUITE_P(Engines, ApplyChanges,
                         ::testing::Values(MYSQL_WIRE_ENGINES[0], MYSQL_WIRE_ENGINES[1],
                                           EngineCase{"Sqlite", model::Engine::Sqlite}),
                         engine_case_name);

TEST_F(TableCommandTest, ChangesOnClickHouseArePreviewedButNotApplied) {
    open_engine({"ClickHouse", model::Engine::ClickHouse}, "changes-clickhouse");
    if (IsSkipped() || HasFatalFailure()) return;
    ChangeSet set;
    set.database = m_db;
    set.table = "t";
    set.pk_column = "id";
    set.updates = {{"1", {{"name", "a\\b"}}}};
    EXPECT_EQ(call_as<Strings>("preview_changes", command_args(m_id, set)),
              Strings{"UPDATE " + table("t") + " SET `name` = 'a\\\\b' WHERE `id` = '1';"});
    EXPECT_EQ(call_error("apply_changes", command_args(m_id, set, true)),
              "command failed: Editing rows in the grid is not available on ClickHouse: it has no row-addressable "
              "updates and no transactions, so this cannot mean here what it means elsewhere. Write the statement in "
              "the editor instead.");
}

} // namespace
} // namespace zeradeza_client::commands
