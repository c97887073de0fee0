// Runs the statement corpus under corpus/: real dumps and server output of
// the test services plus hand-written statements, one file per dialect and
// source. Each file names its dialect on a "-- dialect:" line; each case
// starts with a "-- @case" line that gives the expected outcome:
//   ok <Kind>       one statement of that kind, which prints back to text
//                   that parses to a tree printing the same text;
//   empty           no statement at all (comments, semicolons);
//   error <message> the parser's exact message.
#include "sql/parser.hpp"
#include "sql/printer.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace zeradeza_client::sql {
namespace {

namespace fs = std::filesystem;

struct CorpusCase {
    std::size_t line = 0;
    std::string expectation;
    std::string sql;
};

struct CorpusFile {
    std::string dialect;
    std::vector<CorpusCase> cases;
};

// The build names the folder: __FILE__ is relative to the build folder when
// the compiler cache rewrites paths, and tests run from elsewhere.
fs::path corpus_dir() {
    return fs::path(ZC_CORPUS_DIR);
}

CorpusFile read_corpus(const fs::path& path) {
    CorpusFile file;
    std::ifstream in(path);
    std::string line;
    std::size_t number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.starts_with("-- dialect: ") && file.cases.empty()) {
            file.dialect = line.substr(12);
        } else if (line.starts_with("-- @case ")) {
            file.cases.push_back(CorpusCase{number, line.substr(9), ""});
        } else if (!file.cases.empty()) {
            file.cases.back().sql += line + "\n";
        }
    }
    return file;
}

std::string kind_name(const Statement& s) {
    static const char* const NAMES[] = {"Query",       "Insert",     "Update",      "Delete",     "Truncate",
                                        "Drop",        "Explain",    "Show",        "Set",        "Use",
                                        "CreateTable", "AlterTable", "CreateIndex", "CreateView", "Other"};
    return NAMES[s.node.index()];
}

class Corpus : public ::testing::TestWithParam<std::string> {};

TEST_P(Corpus, EveryCaseHasItsExpectedOutcome) {
    CorpusFile file = read_corpus(corpus_dir() / GetParam());
    auto dialect = dialect_by_name(file.dialect);
    ASSERT_TRUE(dialect) << "unknown dialect " << file.dialect;
    ASSERT_FALSE(file.cases.empty());
    for (const auto& c : file.cases) {
        SCOPED_TRACE(GetParam() + ":" + std::to_string(c.line) + ": " + c.sql);
        auto parsed = parse_sql(*dialect, c.sql);
        if (c.expectation.starts_with("error ")) {
            ASSERT_FALSE(parsed);
            EXPECT_EQ(parsed.error().message, c.expectation.substr(6));
            continue;
        }
        // Every failing case of a file is reported, not only the first.
        if (!parsed) {
            ADD_FAILURE() << parsed.error().message;
            continue;
        }
        if (c.expectation == "empty") {
            EXPECT_TRUE(parsed->empty());
            continue;
        }
        ASSERT_TRUE(c.expectation.starts_with("ok ")) << "bad expectation " << c.expectation;
        if (parsed->size() != 1u) {
            ADD_FAILURE() << parsed->size() << " statements";
            continue;
        }
        const Statement& st = parsed->front();
        EXPECT_EQ(kind_name(st), c.expectation.substr(3));
        std::string printed = to_sql(st);
        auto again = parse_sql(*dialect, printed);
        if (!again || again->size() != 1u) {
            ADD_FAILURE() << printed << "\n" << (again ? "not one statement" : again.error().message);
            continue;
        }
        EXPECT_EQ(to_sql(again->front()), printed);
        EXPECT_EQ(kind_name(again->front()), kind_name(st));
    }
}

std::vector<std::string> corpus_files() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(corpus_dir())) {
        if (entry.path().extension() == ".sql") names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

INSTANTIATE_TEST_SUITE_P(Files, Corpus, ::testing::ValuesIn(corpus_files()), [](const auto& info) {
    std::string name = info.param.substr(0, info.param.size() - 4);
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
});

} // namespace
} // namespace zeradeza_client::sql
