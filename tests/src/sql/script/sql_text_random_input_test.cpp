// Random scripts built from the fragments that steer the scanners (quotes,
// escapes, comment openers, keywords, multi-byte and ill-formed UTF-8): the
// splitter, classifier and redaction never crash and keep their promises on
// every one of them. The seed is fixed so a failure can be replayed.
#include "sql/script/classify.hpp"
#include "sql/script/redact.hpp"
#include "sql/script/split.hpp"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <string_view>

namespace {

namespace script = zeradeza_client::sql::script;
using zeradeza_client::model::Engine;
using zeradeza_client::sql::Backslashes;
using zeradeza_client::sql::Quoting;

constexpr std::array<std::string_view, 44> FRAGMENTS = {
    "'",       "\"",       "`",          "\\",           ";",         "--",     "-",      "#",
    "/*",      "*/",       "/*!",        "/*M!50",       "(",         ")",      ",",      "=",
    " ",       "\n",       "\t",         "\u00a0",       "\u2028",    "\u3000", "SELECT", "with",
    "DELETE",  "SET",      "GLOBAL",     "@@global.",    "STATEMENT", "FOR",    "START",  "EXPLAIN",
    "ANALYZE", "PASSWORD", "identified", "BY",           "ß",         "\xff",   "\xc3",   "é😀",
    "[",       "]",        "\x01",       "INTO OUTFILE",
};

// Every session rule the scanners know.
const std::array<Quoting, 4> READINGS = {
    Quoting::for_session(Engine::MariaDb, Backslashes::Escape),
    Quoting::for_session(Engine::MariaDb, Backslashes::Plain),
    Quoting::default_mode(Engine::Sqlite),
    Quoting::default_mode(Engine::ClickHouse),
};

std::string random_script(std::mt19937& rng) {
    std::uniform_int_distribution<std::size_t> length(0, 40);
    std::uniform_int_distribution<std::size_t> pick(0, FRAGMENTS.size() - 1);
    std::string script;
    for (auto n = length(rng); n > 0; --n)
        script += FRAGMENTS[pick(rng)];
    return script;
}

bool has_edge_white_space(std::string_view text) {
    constexpr std::array<std::string_view, 6> blanks = {" ", "\n", "\t", "\u00a0", "\u2028", "\u3000"};
    for (auto blank : blanks) {
        if (text.starts_with(blank) || text.ends_with(blank)) return true;
    }
    return false;
}

TEST(SqlTextRandomInput, ScannersHoldTheirPromises) {
    std::mt19937 rng(20261213);
    for (int round = 0; round < 3000; ++round) {
        auto script = random_script(rng);
        const auto& quoting = READINGS[static_cast<std::size_t>(round) % READINGS.size()];
        SCOPED_TRACE(script);
        SCOPED_TRACE(round);

        auto statements = script::split_statements(script, quoting);
        std::size_t search_from = 0;
        for (const auto& statement : statements) {
            ASSERT_FALSE(statement.empty());
            ASSERT_FALSE(has_edge_white_space(statement));
            // Statements are pieces of the script, in order.
            auto at = script.find(statement, search_from);
            ASSERT_NE(at, std::string::npos);
            search_from = at + statement.size();

            auto rest = script::skip_leading_comments(statement, quoting);
            ASSERT_LE(rest.size(), statement.size());
            auto keyword = script::first_keyword(statement, quoting);
            for (char c : keyword)
                ASSERT_FALSE(c >= 'a' && c <= 'z');
            auto kind = script::classify_statement(statement, quoting);
            // The content of an executable comment is code to the
            // classifier, but a comment to the first keyword.
            const bool executable =
                statement.find("/*!") != std::string::npos || statement.find("/*M!") != std::string::npos;
            if (keyword.empty() && !executable) {
                ASSERT_EQ(kind, script::StatementKind::Unknown);
            }
            (void)script::classify_with(statement, quoting);
        }

        auto redacted = script::redact_secrets(script, quoting);
        if (script.find_first_of("'\"") == std::string::npos) {
            ASSERT_EQ(redacted, script);
        }
    }
}

} // namespace
