// Literals on a MariaDB server whose sql_mode reads a backslash inside quotes
// as itself (NO_BACKSLASH_ESCAPES, the test services' third server) beside
// one in the default mode: every path that writes values into SQL text
// stores each text exactly, and the scripts the program writes to files load
// into either server, as the mariadb client reads them back.
#include "commands/types/subset_tables.hpp"
#include "data_tool_fixture.hpp"
#include "db/connection/held_connection.hpp"
#include "mariadb_client.hpp"
#include "table_command_fixture.hpp"
#include "zc_test/scoped_env.hpp"
#include "zc_test/shell.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace zeradeza_client::commands {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// Texts whose backslashes the two servers read each their own way.
const Strings TEXTS = {
    "C:\\temp\\x",
    "quote after a backslash\\'s",
    "trailing backslash\\",
    "backslash-n\\n, not a line feed",
    std::string("binary-ish \x01\x02\x1a\x7f\t\\0 end"),
    "emoji \xF0\x9F\x98\x80 and \\%_ wildcards",
};

// The name serves twice: as the suffix of the generated test names and as the identity that
// there() and the preview check compare. port_key is the name of an environment variable holding
// the port, not the port itself.
struct Server {
    const char* name;
    const char* port_key;
};

const Server DEFAULT_MODE = {"DefaultMode", "ZC_MARIADB_PORT"};
const Server NO_BACKSLASH_ESCAPES = {"NoBackslashEscapes", "ZC_MARIADB_NO_BACKSLASH_PORT"};

// Expected values are compared with the output of SQL HEX(), so hex() has to give the same digits
// in the same letter case. Hex also keeps backslashes, tabs and control bytes out of the client's
// tab-separated, line-based output.
Strings hexes(const Strings& texts) {
    Strings out;
    for (const auto& text : texts)
        out.push_back(hex(text));
    return out;
}

// Tables are set up and read back through the mariadb client, while the program's commands do the
// work under test. A mistake in the program's writing can therefore not be hidden by the same
// mistake in its reading.
class BackslashModes : public DataToolTest, public ::testing::WithParamInterface<Server> {
protected:
    // Runs also after a failed ASSERT has ended a test early. IF EXISTS covers a database that was
    // registered but whose CREATE failed, and the client's status is ignored, so a failed drop
    // does not fail the test.
    ~BackslashModes() override {
        for (const auto& database : m_client_databases)
            client(here(), "DROP DATABASE IF EXISTS " + db::quote_ident(database));
    }

    // The server under test and the other one.
    const Server& here() const { return GetParam(); }
    // Server has no equality operator, so the names decide. The string_view makes this a
    // comparison of characters; two bare const char* would compare addresses.
    const Server& there() const {
        return std::string_view(GetParam().name) == DEFAULT_MODE.name ? NO_BACKSLASH_ESCAPES : DEFAULT_MODE;
    }

    zc_test::ShellRun client(const Server& server, const std::string& sql, const std::string& input = {}) {
        return mariadb_client(server.port_key, sql, input);
    }

    Strings lines(const Server& server, const std::string& sql) { return mariadb_lines(server.port_key, sql); }

    // Runs statements with the client; any failure fails the test.
    void client_run(const Server& server, const std::string& sql) {
        // The check is not fatal: the test goes on after a failed statement, and later checks then
        // run against an incomplete setup. Look at the first failure, whose message carries the
        // SQL and the client's output.
        const auto ran = client(server, sql);
        EXPECT_EQ(ran.status, 0) << sql << "\n" << ran.out;
    }

    // The texts as the client's statements write them, whatever the mode.
    static std::string unhex(const std::string& text) { return "UNHEX('" + hex(text) + "')"; }

    // `table` (k VARCHAR primary key, v TEXT) holding every text as key and value.
    void seed(const Server& server, const std::string& database, const std::string& table) {
        // The id column holds the text's index in TEXTS and gives read_back its order, since the
        // order of k depends on the collation. The database name is quoted but the table name is
        // pasted in bare, so it must be a plain identifier.
        std::string sql = "CREATE TABLE " + db::quote_ident(database) + "." + table +
                          " (id INT NOT NULL, k VARCHAR(100) NOT NULL PRIMARY KEY, v TEXT) DEFAULT CHARSET=utf8mb4; "
                          "INSERT INTO " +
                          db::quote_ident(database) + "." + table + " VALUES ";
        // Row 0, for C:\temp\x, becomes (0, UNHEX('433A5C74656D705C78'),
        // UNHEX('433A5C74656D705C78')). The SQL contains no backslash at all, so the seeded rows
        // are the same in both modes.
        for (std::size_t i = 0; i < TEXTS.size(); ++i)
            sql += (i ? ", (" : "(") + std::to_string(i) + ", " + unhex(TEXTS[i]) + ", " + unhex(TEXTS[i]) + ")";
        client_run(server, sql);
    }

    // HEX(column) of every row of `table`, ordered by id.
    Strings read_back(const Server& server, const std::string& database, const std::string& table,
                      const std::string& column = "v") {
        // The column name is put into the statement unquoted. Rows come back in the order of TEXTS
        // as long as the table's ids are the indexes, which lets callers compare with hexes(TEXTS)
        // directly.
        return lines(server,
                     "SELECT HEX(" + column + ") FROM " + db::quote_ident(database) + "." + table + " ORDER BY id");
    }

    ScratchDownloads m_downloads{zc_test::scratch_dir(unique("backslash-modes"))};
    // Databases made with the client on the server under test.
    Strings m_client_databases;
};

// GoogleTest puts this after the test name, as in Servers/BackslashModes.X/DefaultMode. It accepts
// letters, digits and underscores there, and two servers may not share a name.
std::string server_name(const ::testing::TestParamInfo<Server>& info) {
    return info.param.name;
}

// Every TEST_P of this fixture runs twice, so each server takes the here() role once while there()
// gives the other. Tests that use two connections thereby cover both directions between the modes.
INSTANTIATE_TEST_SUITE_P(Servers, BackslashModes, ::testing::Values(DEFAULT_MODE, NO_BACKSLASH_ESCAPES), server_name);

TEST_P(BackslashModes, ImportedTextsArriveAsTheFileHoldsThem) {
    ZC_REQUIRE_DB(database, open_mariadb("here", here().port_key));
    client_run(here(), "CREATE TABLE " + db::quote_ident(database) +
                           ".t (id INT PRIMARY KEY, v TEXT) DEFAULT "
                           "CHARSET=utf8mb4");
    std::string csv = "id,v\n";
    // Each text passes through csv_field because several hold commas or quotes that matter to CSV;
    // the fourth, for example, has a comma after its backslash-n and would otherwise split into
    // two fields.
    for (std::size_t i = 0; i < TEXTS.size(); ++i)
        csv += std::to_string(i) + "," + csv_field(TEXTS[i]) + "\n";
    auto result = call_as<tools::import::ImportResult>(
        "import_csv", zc_test::msg().arr(6).str("here").str(database).str("t").str(csv).boolean(true).boolean(false));
    // The count alone would not show a changed backslash, so the stored bytes are compared as
    // well. The table here has no k column; its numeric id is the key and gives the order.
    EXPECT_EQ(result.inserted, TEXTS.size());
    EXPECT_EQ(read_back(here(), database, "t"), hexes(TEXTS));
}

// An empty change set of table t, whose rows its column k names.
tools::edit::ChangeSet keyed_by_k(const std::string& database) {
    tools::edit::ChangeSet set;
    set.database = database;
    set.table = "t";
    // k is the primary key, so updates and deletes are addressed by the texts themselves. With id
    // as the key, only the written values would carry backslashes, not the row addresses.
    set.pk_column = "k";
    return set;
}

TEST_P(BackslashModes, ChangeSetsWriteAndAddressEveryText) {
    ZC_REQUIRE_DB(database, open_mariadb("here", here().port_key));
    client_run(here(), "CREATE TABLE " + db::quote_ident(database) +
                           ".t (id INT NOT NULL, k VARCHAR(100) NOT NULL PRIMARY KEY, v TEXT) DEFAULT CHARSET=utf8mb4");
    auto inserts = keyed_by_k(database);
    // The id goes in as a string like the other cells. The same text is key and value, so one
    // insert tests both columns.
    for (std::size_t i = 0; i < TEXTS.size(); ++i)
        inserts.inserts.push_back({{{"id", std::to_string(i)}, {"k", TEXTS[i]}, {"v", TEXTS[i]}}});
    // The preview is what runs: the session's own literal form.
    const auto preview = call_as<Strings>("preview_changes", command_args(std::string("here"), inserts));
    // preview[0] is read below, so an empty preview has to end the test here.
    ASSERT_FALSE(preview.empty());
    const bool plain = std::string_view(here().name) == NO_BACKSLASH_ESCAPES.name;
    // Without the C++ escaping, the statement for the first text must contain 'C:\temp\x' where a
    // backslash stands for itself, and 'C:\\temp\\x' where it escapes. Either form sent to the
    // other server would store a different text or name a different one.
    EXPECT_NE(preview[0].find(plain ? "'C:\\temp\\x'" : "'C:\\\\temp\\\\x'"), std::string::npos) << preview[0];
    EXPECT_EQ(call_as<std::uint64_t>("apply_changes", command_args(std::string("here"), inserts, false)), TEXTS.size());
    EXPECT_EQ(read_back(here(), database, "t"), hexes(TEXTS));
    EXPECT_EQ(read_back(here(), database, "t", "k"), hexes(TEXTS));

    // Every row found by its key: each value gains a backslash, the last row goes.
    auto edits = keyed_by_k(database);
    Strings expected;
    // The bound leaves out the last text, which the delete below takes. With six texts that makes
    // five updates and one delete.
    for (std::size_t i = 0; i + 1 < TEXTS.size(); ++i) {
        // The added backslash lands directly before the closing quote of the literal. If it were
        // written singly in the default mode, it would escape that quote and the statement would
        // run on past the value.
        edits.updates.push_back({TEXTS[i], {{"v", TEXTS[i] + "\\"}}});
        expected.push_back(TEXTS[i] + "\\");
    }
    edits.deletes.push_back(TEXTS.back());
    // Five updates and one delete add up to six, the same number as the texts. A key that matched
    // no row would lower the count.
    EXPECT_EQ(call_as<std::uint64_t>("apply_changes", command_args(std::string("here"), edits, false)), TEXTS.size());
    // The deleted row had the highest id, 5, so the five remaining rows still line up with the
    // order in which expected was filled.
    EXPECT_EQ(read_back(here(), database, "t"), hexes(expected));
}

TEST_P(BackslashModes, FiltersAndKeysetPagesFindEveryText) {
    ZC_REQUIRE_DB(database, open_mariadb("here", here().port_key));
    seed(here(), database, "t");
    // The sort list is empty in every call, so the pages follow the table's key, which is the text
    // column k.
    auto browse = [&](std::optional<std::string> cursor, std::uint32_t limit,
                      std::vector<tools::browse::Filter> filters) {
        return call_as<tools::browse::BrowsePage>("browse_table",
                                                  command_args(std::string("here"), database, std::string("t"), cursor,
                                                               limit, filters, std::vector<tools::browse::Sort>{}));
    };
    auto values = [](const tools::browse::BrowsePage& page) {
        Strings out;
        // Cells come in the table's column order id, k, v, so index 2 is the value and index 1,
        // used further down, is the key. A null cell would show up as the hex of the word NULL and
        // fail the comparison.
        for (const auto& row : page.rows)
            out.push_back(hex(row.at(2).value_or("NULL")));
        return out;
    };
    for (const auto& text : TEXTS) {
        SCOPED_TRACE(hex(text));
        EXPECT_EQ(values(browse(std::nullopt, 100, {{"v", "eq", text}})), Strings{hex(text)});
        EXPECT_EQ(values(browse(std::nullopt, 100, {{"k", "starts", text}})), Strings{hex(text)});
        // Dropping the first byte forces a match inside the value: C:\temp\x is searched as
        // :\temp\x. Every text starts with an ASCII character, so the cut does not split a
        // multi-byte one. The last text also holds % and _, which must match as themselves.
        EXPECT_EQ(values(browse(std::nullopt, 100, {{"v", "contains", text.substr(1)}})), Strings{hex(text)});
    }
    // One backslash matches itself, and only where there is one.
    EXPECT_EQ(browse(std::nullopt, 100, {{"v", "contains", "\\"}}).rows.size(), TEXTS.size());
    // The filter value is two backslashes. No text has two in a row, so a search that folded the
    // pair into one would return all six rows instead of none.
    EXPECT_TRUE(browse(std::nullopt, 100, {{"v", "contains", "\\\\"}}).rows.empty());

    // Pages of one row seek past each text key in turn: every row once.
    Strings seen;
    std::optional<std::string> cursor;
    // Six rows need six pages of one; the bound allows a seventh. A cursor that did not advance
    // would thus end in a failed comparison rather than an endless loop.
    for (std::size_t page_no = 0; page_no <= TEXTS.size(); ++page_no) {
        auto page = browse(cursor, 1, {});
        for (const auto& row : page.rows)
            seen.push_back(hex(row.at(1).value_or("NULL")));
        if (!page.has_more) break;
        cursor = page.next_cursor;
    }
    // The server gives the expected order, because its collation sorts the keys and not their
    // position in TEXTS.
    EXPECT_EQ(seen, lines(here(), "SELECT HEX(k) FROM " + db::quote_ident(database) + ".t ORDER BY k"));
}

// Here the server under test is the source, whose paging queries carry the text keys, and the
// other mode's server receives the rows. The keys repeat the six texts with a four-digit suffix
// that makes them unique: row 6 has the key C:\temp\x0006, row 1 has the second text followed by
// 0001.
TEST_P(BackslashModes, TransferReadsPastTextKeysAndWritesTheTarget) {
    ZC_REQUIRE_DB(source_db, open_mariadb("here", here().port_key));
    ZC_REQUIRE_DB(target_db, open_mariadb("there", there().port_key));
    // A table created without a charset of its own takes the database's. utf8mb4 is needed for the
    // emoji, which takes four bytes in UTF-8.
    client_run(there(), "ALTER DATABASE " + db::quote_ident(target_db) + " CHARACTER SET utf8mb4");
    // More rows than one page, keyed by texts, so the second page seeks past
    // a key that holds backslashes.
    client_run(here(), "USE " + db::quote_ident(source_db) +
                           "; CREATE TABLE t (k VARCHAR(100) NOT NULL PRIMARY KEY, v TEXT) DEFAULT CHARSET=utf8mb4; "
                           "INSERT INTO t SELECT CONCAT(ELT(1 + seq % 6, " +
                           unhex(TEXTS[0]) + ", " + unhex(TEXTS[1]) + ", " + unhex(TEXTS[2]) + ", " + unhex(TEXTS[3]) +
                           ", " + unhex(TEXTS[4]) + ", " + unhex(TEXTS[5]) +
                           "), LPAD(seq, 4, '0')), ELT(1 + seq % 6, " + unhex(TEXTS[5]) + ", " + unhex(TEXTS[4]) +
                           ", " + unhex(TEXTS[3]) + ", " + unhex(TEXTS[2]) + ", " + unhex(TEXTS[1]) + ", " +
                           unhex(TEXTS[0]) + ") FROM seq_1_to_1200");
    auto report = call_as<tools::transfer::TransferReport>("transfer_data", zc_test::msg()
                                                                                .arr(8)
                                                                                .str("here")
                                                                                .str(source_db)
                                                                                .str("there")
                                                                                .str(target_db)
                                                                                .arr(1)
                                                                                .str("t")
                                                                                .boolean(true)
                                                                                .boolean(false)
                                                                                .boolean(false));
    ASSERT_EQ(report.tables.size(), 1u);
    // Comparing the optional with nullopt, instead of testing it for a value, prints the table's
    // error text when the check fails.
    EXPECT_EQ(report.tables[0].error, std::nullopt);
    EXPECT_EQ(report.total_rows, 1200u);
    // Count and digest reduce 1200 rows to one line per server. Both sides sort by k before
    // hashing, so the two k columns must collate alike; otherwise equal rows would give different
    // digests.
    const std::string rows = "SELECT COUNT(*), MD5(GROUP_CONCAT(HEX(k), ':', HEX(v) ORDER BY k SEPARATOR ',')) FROM ";
    EXPECT_EQ(lines(there(), rows + db::quote_ident(target_db) + ".t"),
              lines(here(), rows + db::quote_ident(source_db) + ".t"));
}

TEST_P(BackslashModes, DataSyncMakesTheTargetRowsEqual) {
    // The roles are the reverse of the transfer test: the server under test is the target, so the
    // inserts, the update and the delete are run in its mode.
    ZC_REQUIRE_DB(source_db, open_mariadb("src", there().port_key));
    ZC_REQUIRE_DB(target_db, open_mariadb("dst", here().port_key));
    seed(there(), source_db, "t");
    // The target lacks the first key, holds the second with another value
    // and has one key the source lacks.
    client_run(here(), "CREATE TABLE " + db::quote_ident(target_db) +
                           ".t (id INT NOT NULL, k VARCHAR(100) NOT NULL PRIMARY KEY, v TEXT) DEFAULT CHARSET=utf8mb4; "
                           "INSERT INTO " +
                           db::quote_ident(target_db) + ".t VALUES (1, " + unhex(TEXTS[1]) + ", 'old'), (9, " +
                           unhex("gone\\") + ", 'x')");
    auto result = call_as<tools::sync::DataSyncResult>("data_sync", zc_test::msg()
                                                                        .arr(8)
                                                                        .str("src")
                                                                        .str(source_db)
                                                                        .str("dst")
                                                                        .str(target_db)
                                                                        .str("t")
                                                                        .boolean(true)
                                                                        .boolean(true)
                                                                        .boolean(false));
    EXPECT_EQ(result.errors, Strings{});
    EXPECT_EQ(result.inserts, static_cast<std::int64_t>(TEXTS.size() - 1));
    EXPECT_EQ(result.updates, 1);
    EXPECT_EQ(result.deletes, 1);
    // The id travels as an ordinary column, so the order by id also shows that the inserted rows
    // kept their source ids 0 to 5.
    EXPECT_EQ(read_back(here(), target_db, "t"), hexes(TEXTS));
    EXPECT_EQ(read_back(here(), target_db, "t", "k"), hexes(TEXTS));
}

// The default as the server's catalogue reports it, hex-encoded.
constexpr const char* COLUMN_DEFAULT_SQL =
    "SELECT HEX(COLUMN_DEFAULT), HEX(COLUMN_COMMENT) FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA = ";

TEST_P(BackslashModes, StructureSyncKeepsALiteralDefault) {
    ZC_REQUIRE_DB(source_db, open_mariadb("src", there().port_key));
    ZC_REQUIRE_DB(target_db, open_mariadb("dst", here().port_key));
    // Both tables are made in the default mode, so one text means one value.
    client_run(there(), "SET SESSION sql_mode = ''; CREATE TABLE " + db::quote_ident(source_db) +
                            ".t (id INT PRIMARY KEY, v VARCHAR(60) DEFAULT 'C:\\\\temp\\\\x''s\\\\')");
    client_run(here(), "SET SESSION sql_mode = ''; CREATE TABLE " + db::quote_ident(target_db) +
                           ".t (id INT PRIMARY KEY, v VARCHAR(20))");
    auto result = call_as<tools::sync::SyncResult>(
        "structure_sync",
        zc_test::msg().arr(6).str("src").str(source_db).str("dst").str(target_db).boolean(true).boolean(false));
    EXPECT_EQ(result.errors, Strings{});
    // The tables differ in column v alone, in its length and its default, and one change has to
    // cover both.
    EXPECT_EQ(result.applied, 1u);
    const std::string where = " AND TABLE_NAME = 't' AND COLUMN_NAME = 'v'";
    // The brackets around the quoted name are needed: COLUMN_DEFAULT_SQL + "'" would add two
    // character pointers, which does not compile.
    const auto target = lines(here(), COLUMN_DEFAULT_SQL + ("'" + target_db + "'") + where);
    EXPECT_EQ(target, lines(there(), COLUMN_DEFAULT_SQL + ("'" + source_db + "'") + where));
    // The catalogue gives the default as a quoted SQL literal, so the expected text includes the
    // outer quotes and the doubled backslashes. The column has no comment, whose hex is empty, so
    // the line ends right after the tab.
    EXPECT_EQ(target, Strings{hex("'C:\\\\temp\\\\x''s\\\\'") + "\t"});
}

TEST_P(BackslashModes, DesignerKeepsADefaultAndACommentWithBackslashes) {
    ZC_REQUIRE_DB(database, open_mariadb("here", here().port_key));
    client_run(here(), "SET SESSION sql_mode = ''; CREATE TABLE " + db::quote_ident(database) +
                           ".t (id INT PRIMARY KEY, v VARCHAR(20) DEFAULT 'C:\\\\x''\\\\' COMMENT 'a\\\\b')");
    const std::string where = "'" + database + "' AND TABLE_NAME = 't' AND COLUMN_NAME = 'v'";
    const auto before = lines(here(), COLUMN_DEFAULT_SQL + where);
    // Checks the starting point, so that the comparison at the end cannot pass on a default or
    // comment that was already wrong. The default is shown as a literal with doubled backslashes,
    // the comment as its plain value a\b.
    EXPECT_EQ(before, Strings{hex("'C:\\\\x''\\\\'") + "\t" + hex("a\\b")});
    tools::designer::AlterSpec spec;
    spec.database = database;
    spec.table = "t";
    // The spec gives a new type but neither default nor comment. MODIFY COLUMN drops attributes
    // that are not restated, so both survive only if the command writes them out again in the
    // session's literal form.
    spec.modify.push_back({"v", "VARCHAR(60)", true});
    EXPECT_EQ(call_as<std::uint64_t>("apply_alter", command_args(std::string("here"), spec, false)), 1u);
    EXPECT_EQ(lines(here(), COLUMN_DEFAULT_SQL + where), before);
}

TEST_P(BackslashModes, CreatedAccountSignsInWithItsPassword) {
    ZC_REQUIRE_DB(database, open_mariadb("here", here().port_key));
    // The name is pasted bare into the shell command and into the last query, so it has to stay
    // free of spaces, quotes and backslashes.
    const std::string user = unique("zc_esc_user");
    const std::string password = "pass\\'word\\";
    auto created = call("create_user",
                        zc_test::msg().arr(6).str("here").str(user).str("%").str(password).str("Read").boolean(false));
    EXPECT_TRUE(created) << created.error().display();
    zc_test::ScopedEnv env;
    // Passing the password through the environment keeps its quote and backslashes away from the
    // shell, which would need quoting of its own. ScopedEnv limits the change to this test.
    env.set("MYSQL_PWD", password);
    const auto signed_in =
        zc_test::shell("mariadb --skip-ssl --batch --skip-column-names -h127.0.0.1 -P" +
                       zc_test::env(here().port_key).value_or("") + " -u" + user + " -e 'SELECT 42' 2>&1");
    // Signing in shows that the server holds exactly pass\'word\; a password altered by escaping
    // would be refused, and 2>&1 puts that message into the output. An ASSERT here would leave
    // before drop_user and keep the account on the server.
    EXPECT_EQ(signed_in.out, "42\n");
    auto dropped = call("drop_user", zc_test::msg().arr(4).str("here").str(user).str("%").boolean(false));
    EXPECT_TRUE(dropped) << dropped.error().display();
    EXPECT_EQ(lines(here(), "SELECT COUNT(*) FROM mysql.user WHERE User = '" + user + "'"), Strings{"0"});
}

TEST_P(BackslashModes, CatalogueReadsADatabaseNamedWithABackslash) {
    ZC_REQUIRE_DB(scratch, open_mariadb("here", here().port_key));
    // Between backticks a backslash is an ordinary character in both modes, but in a string
    // literal of the default mode \b is a backspace. A lookup that passes this name as an
    // unescaped literal would find no such database.
    const std::string database = scratch + "_a\\b";
    // Registered before it is created, so the destructor also drops it when the table statement
    // after CREATE DATABASE fails.
    m_client_databases.push_back(database);
    client_run(here(), "CREATE DATABASE " + db::quote_ident(database) + "; CREATE TABLE " + db::quote_ident(database) +
                           ".`it\\s` (id INT PRIMARY KEY, v TEXT)");
    auto objects = call_as<std::vector<db::catalog::SchemaObject>>("list_objects",
                                                                   zc_test::msg().arr(2).str("here").str(database));
    ASSERT_EQ(objects.size(), 1u);
    // The name is it\s. Read with escapes, \s loses its backslash, so a wrong lookup would search
    // for its.
    EXPECT_EQ(objects[0].name, "it\\s");
    auto columns = call_as<std::vector<db::catalog::ColumnInfo>>(
        "describe_table", zc_test::msg().arr(3).str("here").str(database).str("it\\s"));
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[0].key, "PRI");
}

TEST_P(BackslashModes, WrittenScriptsLoadIntoEitherServer) {
    ZC_REQUIRE_DB(database, open_mariadb("here", here().port_key));
    seed(here(), database, "t");
    auto slice = call_as<tools::subset::SubsetReport>("extract_subset",
                                                      subset_args("here", database, "t", "", 100, false, "Sql"));
    // These rows repeat what seed wrote, so the exported file and the subset file hold the same
    // data and share the checks below.
    std::vector<model::Row> rows;
    for (std::size_t i = 0; i < TEXTS.size(); ++i)
        rows.push_back({std::to_string(i), TEXTS[i], TEXTS[i]});
    auto exported = call_as<std::string>(
        "export_data", command_args(std::string("sql"), std::string("t"), Strings{"id", "k", "v"}, rows));
    for (const auto& file : {fs::path(slice.path), fs::path(exported)}) {
        SCOPED_TRACE(file.filename().string());
        const auto script = read_file(file);
        // The script has to set the mode its literals are written for, as it cannot know which
        // server will load it.
        EXPECT_TRUE(script.find("SQL_MODE") != std::string::npos) << script;
        // Two files on two servers make four loads per run, and the scripts come from the other
        // server in the second run, so every pairing of writer and loader is covered.
        for (const Server* server : {&DEFAULT_MODE, &NO_BACKSLASH_ESCAPES}) {
            SCOPED_TRACE(server->name);
            ZC_REQUIRE_DB(copy, open_mariadb("copy", server->port_key));
            client_run(*server, "CREATE TABLE " + db::quote_ident(copy) +
                                    ".t (id INT NOT NULL, k VARCHAR(100) NOT NULL PRIMARY KEY, v TEXT) DEFAULT "
                                    "CHARSET=utf8mb4");
            // The loading session has its own mode back afterwards.
            EXPECT_EQ(lines(*server, "USE " + db::quote_ident(copy) + "; SOURCE " + file.string() +
                                         "; SELECT @@SESSION.sql_mode = @@GLOBAL.sql_mode"),
                      Strings{"1"});
            EXPECT_EQ(read_back(*server, copy, "t"), hexes(TEXTS));
            EXPECT_EQ(read_back(*server, copy, "t", "k"), hexes(TEXTS));
            // The next pass opens a connection named copy again. The database, the connection and
            // the map entry therefore all go here, in that order, leaving nothing under that name.
            client_run(*server, "DROP DATABASE " + db::quote_ident(copy));
            run(m_shared_broker->disconnect("copy"));
            m_databases.erase("copy");
        }
    }
}

// A session the pool gives back after a script is reset, and a reset skips
// init_connect: on this account's server that turns NO_BACKSLASH_ESCAPES on
// again. The connection's sessions must still read literals alike.
class PlainModeAccount : public DataToolTest {};

TEST_F(PlainModeAccount, PooledSessionsKeepTheConnectionsReading) {
    auto record = zc_test::mariadb_record("plain", "ZC_MARIADB_NO_BACKSLASH_PORT");
    auto user = zc_test::env("ZC_MARIADB_PLAIN_MODE_USER");
    if (!record || !user) {
        // Under CI a missing service is a failure, so this case cannot drop out of the run
        // unnoticed; elsewhere the test is skipped.
        if (zc_test::under_ci()) FAIL() << "test service missing under CI";
        GTEST_SKIP() << "test service missing";
    }
    // The helper the other tests use takes just an id and a port key, so the record is filled in
    // with this account's name and opened directly.
    record->username = *user;
    ASSERT_TRUE(open(*record));
    const auto database = unique("dt_plain_mode");
    m_databases["plain"] = database;
    execute("plain",
            {"DROP DATABASE IF EXISTS " + db::quote_ident(database), "CREATE DATABASE " + db::quote_ident(database),
             "CREATE TABLE " + db::quote_ident(database) + ".t (id INT PRIMARY KEY, v TEXT)"});
    // The script session comes first in each round, so the import follows a session that was
    // reset. The round number is also the row's id, which keeps the second insert from clashing
    // with the first.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // A script's session: held, then given back reset.
        auto script = [](db::OpenConn conn) -> asio::awaitable<std::string> {
            // conn is a by-value parameter and the lambda captures nothing, so what the coroutine
            // needs lives in its own frame while it is suspended.
            auto holding = db::Broker::hold(std::move(conn));
            auto held = co_await std::move(holding);
            if (!held) co_return held.error();
            auto running = held->execute("DO 1");
            auto ran = co_await std::move(running);
            // The release comes before the result of DO 1 is looked at, so the session goes back
            // also when the statement failed. If hold itself failed, there is nothing to release
            // and the coroutine has already returned.
            co_await db::HeldConnection::release(std::move(*held));
            co_return ran ? std::string() : ran.error();
        };
        EXPECT_EQ(run(script(conn("plain"))), "");
        // The text shows a mismatch either way: single backslashes read as escapes turn \t into a
        // tab, and doubled ones read as plain text are stored doubled.
        const std::string csv = "id,v\n" + std::to_string(round) + ",C:\\temp\\x\n";
        auto result = call_as<tools::import::ImportResult>(
            "import_csv",
            zc_test::msg().arr(6).str("plain").str(database).str("t").str(csv).boolean(true).boolean(false));
        EXPECT_EQ(result.inserted, 1u);
        EXPECT_EQ(scalar("plain",
                         "SELECT HEX(v) FROM " + db::quote_ident(database) + ".t WHERE id = " + std::to_string(round)),
                  hex("C:\\temp\\x"));
    }
}

} // namespace
} // namespace zeradeza_client::commands
