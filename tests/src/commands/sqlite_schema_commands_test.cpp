// The catalogue commands on a real SQLite file through the command table:
// composite and integer primary keys, a self-reference, a foreign key that
// names only its parent table, single- and two-column unique indexes,
// generated columns, a view and the engine's own sqlite_sequence table.
#include "schema_command_fixture.hpp"

#include <algorithm>
#include <tuple>

namespace zeradeza_client::commands {
namespace {

using db::catalog::ColumnInfo;
using db::catalog::ErColumn;
using db::catalog::ErModel;
using db::catalog::FkEdge;
using db::catalog::SchemaObject;
using db::catalog::ServerVars;
using db::catalog::TableMeta;
using Strings = std::vector<std::string>;

// Kept as a constant because two tests compare the catalogue's answer with this exact text. SQLite
// stores a CREATE TABLE statement as it was typed, so a change of spacing here changes the
// expected DDL too.
const std::string AUTHOR_DDL = "CREATE TABLE author (id INTEGER PRIMARY KEY AUTOINCREMENT, email TEXT NOT NULL UNIQUE, "
                               "name TEXT DEFAULT 'anon', mentor_id INTEGER REFERENCES author(id))";

// Takes a copy and orders it by all four names, so the comparison does not depend on the order in
// which a command lists its edges. The expected list must be written in the same order.
std::vector<FkEdge> sorted_edges(std::vector<FkEdge> edges) {
    std::sort(edges.begin(), edges.end(), [](const FkEdge& a, const FkEdge& b) {
        return std::tie(a.table, a.column, a.ref_table, a.ref_column) <
               std::tie(b.table, b.column, b.ref_table, b.ref_column);
    });
    return edges;
}

// Must stay sorted by table, then column, since only the answer goes through `sorted_edges`. A
// two-column foreign key gives one edge per column: `review(author_id, seq)` appears as author_id
// to author_id and seq to seq, with the edge for `note` sorting between them.
const std::vector<FkEdge> SQLITE_EDGES = {
    {.table = "author", .column = "mentor_id", .ref_table = "author", .ref_column = "id"},
    {.table = "book", .column = "author_id", .ref_table = "author", .ref_column = "id"},
    {.table = "review", .column = "author_id", .ref_table = "book", .ref_column = "author_id"},
    // REFERENCES with no column list names no referenced column.
    {.table = "review", .column = "note", .ref_table = "author", .ref_column = ""},
    {.table = "review", .column = "seq", .ref_table = "book", .ref_column = "seq"},
};

// The full answer for `author`, shared by `describe_table` and `table_metadata`. `key` speaks of
// the primary key only, so the UNIQUE column email has an empty one. A default is the SQL text of
// the expression, which is why 'anon' keeps its quotes.
const std::vector<ColumnInfo> AUTHOR_COLUMNS = {
    // Declared without NOT NULL, so the catalogue reports it nullable.
    {.name = "id", .data_type = "INTEGER", .nullable = true, .key = "PRI", .default_value = std::nullopt, .extra = ""},
    {.name = "email", .data_type = "TEXT", .nullable = false, .key = "", .default_value = std::nullopt, .extra = ""},
    {.name = "name", .data_type = "TEXT", .nullable = true, .key = "", .default_value = "'anon'", .extra = ""},
    {.name = "mentor_id",
     .data_type = "INTEGER",
     .nullable = true,
     .key = "",
     .default_value = std::nullopt,
     .extra = ""},
};

// Gives each test its own connection to a freshly built file. Tests that want another database
// close this connection first and open their own; `TearDown` then closes whichever is open last.
class SqliteSchemaCommands : public SchemaCommandTest {
protected:
    void SetUp() override {
        // A fatal failure here leaves `SetUp` at once, and GoogleTest then skips the test body, so
        // no test runs against a half-built schema.
        ASSERT_TRUE(open(new_sqlite_file("schema-sqlite")));
        // The indexes and the INSERT need their tables to exist, so they come after them. Changing
        // a table, column or index here means changing the expected lists and sizes in the tests
        // below as well.
        execute({
            AUTHOR_DDL,
            "CREATE TABLE book (author_id INTEGER NOT NULL, seq INTEGER NOT NULL, isbn TEXT, title TEXT, shelf TEXT, "
            "PRIMARY KEY (author_id, seq), FOREIGN KEY (author_id) REFERENCES author(id))",
            "CREATE UNIQUE INDEX book_isbn ON book(isbn)",
            "CREATE UNIQUE INDEX book_title_shelf ON book(title, shelf)",
            // Generated columns, which pragma_table_info would hide.
            "CREATE TABLE review (id INTEGER PRIMARY KEY, author_id INTEGER, seq INTEGER, note TEXT REFERENCES "
            "author, score INT, stars TEXT AS (substr('*****', 1, score)) VIRTUAL, weight REAL GENERATED ALWAYS AS "
            "(score * 1.5) STORED NOT NULL, FOREIGN KEY (author_id, seq) REFERENCES book(author_id, seq))",
            "CREATE VIEW prolific AS SELECT id, email FROM author",
            // AUTOINCREMENT brings the engine's sqlite_sequence table.
            "INSERT INTO author (email) VALUES ('a@x'), ('b@x')",
        });
    }

    void TearDown() override { close(); }
};

// Tables and views come back in one list ordered by name, so the view prolific stands between book
// and review. The sqlite_sequence table is left out, and the row estimate stays empty even for
// author, which holds two rows.
TEST_F(SqliteSchemaCommands, DatabasesAndObjects) {
    EXPECT_EQ(call_as<Strings>("list_databases", id_args()), Strings{"main"});
    // The database argument means nothing on a SQLite file.
    for (const char* database : {"", "main", "elsewhere"}) {
        SCOPED_TRACE(database);
        EXPECT_EQ(call_as<std::vector<SchemaObject>>("list_objects", db_args(database)),
                  (std::vector<SchemaObject>{
                      {.name = "author", .kind = "table", .row_estimate = std::nullopt},
                      {.name = "book", .kind = "table", .row_estimate = std::nullopt},
                      {.name = "prolific", .kind = "view", .row_estimate = std::nullopt},
                      {.name = "review", .kind = "table", .row_estimate = std::nullopt},
                  }));
    }
}

// Unlike `list_objects`, this answer does include sqlite_sequence. Decoding into a map drops the
// order of the tables, but the column lists are vectors, so their declared order is checked,
// generated columns included.
TEST_F(SqliteSchemaCommands, SchemaMapHoldsViewsAndInternalTables) {
    using Map = std::map<std::string, Strings>;
    EXPECT_EQ(call_as<Map>("schema_map", db_args("main")),
              (Map{
                  {"author", {"id", "email", "name", "mentor_id"}},
                  {"book", {"author_id", "seq", "isbn", "title", "shelf"}},
                  {"prolific", {"id", "email"}},
                  {"review", {"id", "author_id", "seq", "note", "score", "stars", "weight"}},
                  {"sqlite_sequence", {"name", "seq"}},
              }));
}

TEST_F(SqliteSchemaCommands, ColumnsAndForeignKeys) {
    EXPECT_EQ(call_as<std::vector<ColumnInfo>>("describe_table", table_args("main", "author")), AUTHOR_COLUMNS);
    const auto book = call_as<std::vector<ColumnInfo>>("describe_table", table_args("main", "book"));
    // Fatal, because the lines below index into the vector.
    ASSERT_EQ(book.size(), 5u);
    EXPECT_EQ(book[0].key, "PRI");
    EXPECT_EQ(book[1].key, "PRI");
    // Both columns of the composite key are marked PRI, and their nullability follows the declared
    // NOT NULL, not the key.
    EXPECT_FALSE(book[1].nullable);
    // The column isbn has a unique index of its own, yet `key` stays empty. A table that does not
    // exist, checked next, answers an empty list and no error.
    EXPECT_EQ(book[2].key, "");
    EXPECT_TRUE(call_as<std::vector<ColumnInfo>>("describe_table", table_args("main", "missing")).empty());
    // Generated columns are listed, marked as MariaDB marks its own.
    const auto review = call_as<std::vector<ColumnInfo>>("describe_table", table_args("main", "review"));
    // Five plain columns and two generated ones. Were the generated ones hidden, the size would be
    // 5 and the indexes 5 and 6 below would be out of range.
    ASSERT_EQ(review.size(), 7u);
    EXPECT_EQ(review[5], (ColumnInfo{.name = "stars",
                                     .data_type = "TEXT",
                                     .nullable = true,
                                     .key = "",
                                     .default_value = std::nullopt,
                                     .extra = "VIRTUAL GENERATED"}));
    // The NOT NULL that follows STORED in the declaration still reaches `nullable`.
    EXPECT_EQ(review[6], (ColumnInfo{.name = "weight",
                                     .data_type = "REAL",
                                     .nullable = false,
                                     .key = "",
                                     .default_value = std::nullopt,
                                     .extra = "STORED GENERATED"}));

    // The order of the answer is left open, so it is sorted before it meets the expected list.
    EXPECT_EQ(sorted_edges(call_as<std::vector<FkEdge>>("foreign_keys", db_args("main"))), SQLITE_EDGES);
}

// Each case gives the expected start of the DDL. An empty start means that the DDL itself must be
// empty, which the loop checks separately.
TEST_F(SqliteSchemaCommands, TableMetadata) {
    struct Case {
        std::string table;
        std::string kind;
        std::size_t columns;
        std::string ddl_start;
    };
    // A name that the object lookup does not find is still answered, with the kind "table" and no
    // DDL. The upper-case PROLIFIC shows the split: the lookup misses the view, so its kind is
    // "table", but the column read still finds its two columns.
    for (const auto& c : {
             Case{"author", "table", 4, AUTHOR_DDL},
             Case{"prolific", "view", 2, "CREATE VIEW prolific"},
             // The object lookup compares bytes, and so does the DDL read,
             // while the column read follows SQLite's own name rules.
             Case{"PROLIFIC", "table", 2, ""},
             Case{"missing", "table", 0, ""},
         }) {
        // Names the table in a failure message, as the same checks run for every case.
        SCOPED_TRACE(c.table);
        const auto meta = call_as<TableMeta>("table_metadata", table_args("main", c.table));
        EXPECT_EQ(meta.name, c.table);
        EXPECT_EQ(meta.kind, c.kind);
        EXPECT_EQ(meta.engine, "SQLite");
        EXPECT_EQ(meta.row_estimate, std::nullopt);
        EXPECT_EQ(meta.columns.size(), c.columns);
        // `substr` cuts at the end of the string, so a DDL shorter than the expected start fails
        // the comparison and does not throw.
        EXPECT_EQ(meta.ddl.substr(0, c.ddl_start.size()), c.ddl_start);
        // With an empty start the comparison above is "" against "" and would pass for any DDL.
        if (c.ddl_start.empty()) {
            EXPECT_EQ(meta.ddl, "");
        }
    }
    EXPECT_EQ(call_as<TableMeta>("table_metadata", table_args("main", "author")).columns, AUTHOR_COLUMNS);
}

// The model is built for the diagram, so its rules differ from those of `describe_table`:
// author.id is nullable there and not nullable here, and a column of a single-column unique index
// is marked unique.
TEST_F(SqliteSchemaCommands, ErModelMarksKeysAndSingleColumnUniques) {
    const auto model = call_as<ErModel>("er_model", db_args("main"));
    // Fatal, since the table entries are read by position below, in the order author, book,
    // review.
    ASSERT_EQ(model.tables.size(), 3u) << "views and sqlite_ tables are left out";
    EXPECT_EQ(model.tables[0].name, "author");
    EXPECT_EQ(model.tables[0].columns,
              (std::vector<ErColumn>{
                  // A key column is never nullable in the model.
                  {.name = "id", .data_type = "INTEGER", .nullable = false, .pk = true, .unique = false},
                  {.name = "email", .data_type = "TEXT", .nullable = false, .pk = false, .unique = true},
                  {.name = "name", .data_type = "TEXT", .nullable = true, .pk = false, .unique = false},
                  {.name = "mentor_id", .data_type = "INTEGER", .nullable = true, .pk = false, .unique = false},
              }));
    EXPECT_EQ(model.tables[1].name, "book");
    const auto& book = model.tables[1].columns;
    ASSERT_EQ(book.size(), 5u);
    // Indexes 0 and 1 are author_id and seq, the two halves of the composite key.
    EXPECT_TRUE(book[0].pk && book[1].pk);
    EXPECT_FALSE(book[0].unique) << "the primary key's own index does not make a column unique";
    EXPECT_TRUE(book[2].unique) << "isbn";
    EXPECT_FALSE(book[3].unique) << "title is one of two columns of its unique index";
    EXPECT_EQ(model.tables[2].name, "review");
    ASSERT_EQ(model.tables[2].columns.size(), 7u);
    // A generated column is listed like a plain one, with its declared type and its NOT NULL.
    EXPECT_EQ(model.tables[2].columns[6],
              (ErColumn{.name = "weight", .data_type = "REAL", .nullable = false, .pk = false, .unique = false}));
    // The edges are the same ones that `foreign_keys` answers, so one expected list serves both
    // commands.
    EXPECT_EQ(sorted_edges(model.edges), SQLITE_EDGES);
}

// The connection is open and valid here, so the refusal comes from its being a SQLite file and not
// from a failed lookup of the id.
TEST_F(SqliteSchemaCommands, ServerVarsNeedAServer) {
    EXPECT_EQ(call_error("server_vars", id_args()),
              "command failed: Server status & variables need a server connection, not a SQLite file.");
}

// The database argument is ignored, and the name may be an index as well as a table. The name with
// a quote would, if pasted into the SQL unescaped, read as name = 'x' OR name = 'author' and bring
// back the DDL of author; the expected error shows that it is looked up as one whole name.
TEST_F(SqliteSchemaCommands, TableDdl) {
    EXPECT_EQ(call_as<std::string>("table_ddl", table_args("ignored", "author")), AUTHOR_DDL);
    EXPECT_EQ(call_as<std::string>("table_ddl", table_args("main", "book_isbn")),
              "CREATE UNIQUE INDEX book_isbn ON book(isbn)");
    EXPECT_EQ(call_error("table_ddl", table_args("main", "missing")), "command failed: no DDL for this object");
    // A quote in the name stays inside its literal.
    EXPECT_EQ(call_error("table_ddl", table_args("main", "x' OR name = 'author")),
              "command failed: no DDL for this object");
}

TEST_F(SqliteSchemaCommands, EmptyDatabaseHasAnEmptyModel) {
    // `SetUp` has already opened the filled database, so that connection goes first.
    close();
    ASSERT_TRUE(open(new_sqlite_file("schema-sqlite-empty")));
    // No tables is a normal answer: an empty model that equals a default-built one, not an error.
    EXPECT_EQ(call_as<ErModel>("er_model", db_args("main")), ErModel{});
    EXPECT_TRUE(call_as<std::vector<SchemaObject>>("list_objects", db_args("main")).empty());
}

// The diagram's column record is five fields on the wire, whatever more the
// model knows of a column (generated, ANY in a STRICT table).
TEST_F(SqliteSchemaCommands, ErModelAnswersFiveFieldsPerColumn) {
    close();
    ASSERT_TRUE(open(new_sqlite_file("schema-sqlite-wire")));
    execute({"CREATE TABLE g (id INTEGER PRIMARY KEY, a ANY, v INT AS (id * 2) VIRTUAL, s TEXT AS (a || 'x') "
             "STORED) STRICT"});
    // Takes the raw bytes and not `call_as`, since a decoded model would not show how many fields
    // were sent.
    const auto answer = call("er_model", db_args("main"));
    ASSERT_TRUE(answer) << answer.error().display();
    // The expected message is written out by hand: a map of two entries, tables and edges, then
    // one table as a map of name and columns, then the four columns. The counts come before the
    // contents, so each must match what is appended after it.
    zc_test::Msg expected;
    expected.map(2).str("tables").arr(1).map(2).str("name").str("g").str("columns").arr(4);
    using Column = std::tuple<const char*, const char*, bool, bool>;
    // The values are name, type, nullable and primary key. Only id is not nullable, because it is
    // the key; the generated columns v and s carry no sign of being generated.
    for (const auto& [name, type, nullable, pk] : std::vector<Column>{{"id", "INTEGER", false, true},
                                                                      {"a", "ANY", true, false},
                                                                      {"v", "INT", true, false},
                                                                      {"s", "TEXT", true, false}}) {
        expected.map(5).str("name").str(name).str("data_type").str(type).str("nullable").boolean(nullable);
        expected.str("pk").boolean(pk).str("unique").boolean(false);
    }
    // A model without edges still sends the key with an empty array.
    expected.str("edges").arr(0);
    EXPECT_EQ(*answer, expected.bytes());
}

// No connection is needed for the failures that come before any statement.
class SchemaCommandFailures : public SchemaCommandTest {};

// Every command is tried twice: with well-formed arguments and an unknown id, then with one
// argument too few.
TEST_F(SchemaCommandFailures, UnknownConnectionIdAndMalformedArguments) {
    struct Case {
        const char* command;
        zc_test::Bytes args;
    };
    // Each body has the full number of arguments for its command, with the id first. The second
    // half of the test derives its short body from these, so a wrong count here would spoil both
    // checks.
    const std::vector<Case> cases = {
        {"list_databases", zc_test::msg().arr(1).str("nope")},
        {"list_objects", zc_test::msg().arr(2).str("nope").str("db")},
        {"describe_table", zc_test::msg().arr(3).str("nope").str("db").str("t")},
        {"schema_map", zc_test::msg().arr(2).str("nope").str("db")},
        {"table_metadata", zc_test::msg().arr(3).str("nope").str("db").str("t")},
        {"server_vars", zc_test::msg().arr(1).str("nope")},
        {"foreign_keys", zc_test::msg().arr(2).str("nope").str("db")},
        {"er_model", zc_test::msg().arr(2).str("nope").str("db")},
        {"table_ddl", zc_test::msg().arr(3).str("nope").str("db").str("t")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(call_error(c.command, c.args), "command failed: no open connection with id 'nope'");
        // One argument short of what the command takes.
        const auto arity = c.args[0] & 0x0f;
        // The low four bits of a short MessagePack array header hold its length. For 0x93 that is
        // 3, so the short body is an array of 2 and the loop adds two strings; for a one-argument
        // command it is an empty array and the loop adds nothing.
        auto short_args = zc_test::msg().arr(arity - 1);
        for (int i = 1; i < arity; ++i)
            short_args.str("x");
        // `rfind` with position 0 matches only at the start of the text, so this checks a prefix.
        // The rest of the message is left open because the lengths differ from command to command.
        EXPECT_EQ(call_error(c.command, short_args).rfind("failed to decode command arguments: invalid length", 0), 0u);
    }
}

} // namespace
} // namespace zeradeza_client::commands
