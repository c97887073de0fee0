// Reads the schema dumps under corpus/: real dumps of the test services
// (mariadb-dump --no-data, SQLite's .schema, ClickHouse's SHOW CREATE TABLE)
// and hand-written dumps in the style of other databases' own tools. Each
// <name>.sql has a <name>.expected that opens with two lines,
//   dialect: <name>   the dialect the dump is read under,
//   auto: <name>      the dialect that "auto" picks for it,
// followed by the model as `render` writes it.
#include "tools/ddl/ddl_import.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace zeradeza_client::tools::ddl {
namespace {

namespace fs = std::filesystem;

// The build names the folder: __FILE__ is relative to the build folder when
// the compiler cache rewrites paths, and tests run from elsewhere.
fs::path corpus_dir() {
    return fs::path(ZC_DDL_CORPUS_DIR);
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// One line per count, table, column and edge; a column line reads
// "  name | type | flags" with the flags pk, unique and null.
std::string render(const DdlDiagram& d) {
    std::string out = "statements " + std::to_string(d.statements) + " skipped " + std::to_string(d.skipped) + "\n";
    if (d.first_error) out += "first_error " + *d.first_error + "\n";
    for (const auto& table : d.model.tables) {
        out += "table " + table.name + "\n";
        for (const auto& c : table.columns) {
            std::string flags;
            if (c.pk) flags += " pk";
            if (c.unique) flags += " unique";
            if (c.nullable) flags += " null";
            out += "  " + c.name + " | " + c.data_type + " |" + flags + "\n";
        }
    }
    for (const auto& e : d.model.edges)
        out += "edge " + e.table + "." + e.column + " -> " + e.ref_table + "." + e.ref_column + "\n";
    return out;
}

struct Expected {
    std::string dialect;
    std::string auto_pick;
    std::string model;
};

Expected read_expected(const fs::path& path) {
    std::istringstream in(read_file(path));
    Expected e;
    std::string line;
    std::getline(in, line);
    if (line.starts_with("dialect: ")) e.dialect = line.substr(9);
    std::getline(in, line);
    if (line.starts_with("auto: ")) e.auto_pick = line.substr(6);
    std::ostringstream rest;
    rest << in.rdbuf();
    e.model = rest.str();
    return e;
}

class DdlCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(DdlCorpus, DumpReadsToItsExpectedModel) {
    fs::path sql_path = corpus_dir() / (GetParam() + ".sql");
    Expected expected = read_expected(corpus_dir() / (GetParam() + ".expected"));
    ASSERT_FALSE(expected.dialect.empty()) << "the expected file names no dialect";
    std::string sql = read_file(sql_path);

    auto named = parse_pasted_ddl(expected.dialect, sql);
    ASSERT_TRUE(named) << named.error();
    EXPECT_EQ(named->dialect, expected.dialect);
    EXPECT_EQ(render(*named), expected.model);

    auto automatic = parse_pasted_ddl("auto", sql);
    ASSERT_TRUE(automatic) << automatic.error();
    EXPECT_EQ(automatic->dialect, expected.auto_pick);
    if (automatic->dialect == expected.dialect) {
        EXPECT_EQ(automatic->model, named->model);
    }
}

std::vector<std::string> corpus_names() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(corpus_dir())) {
        if (entry.path().extension() == ".sql") names.push_back(entry.path().stem().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

INSTANTIATE_TEST_SUITE_P(Dumps, DdlCorpus, ::testing::ValuesIn(corpus_names()),
                         [](const auto& info) { return info.param; });

} // namespace
} // namespace zeradeza_client::tools::ddl
