// A script's statements kept for each reading: whatever order the places
// and readings are asked in, each answer is the statement that reading cuts
// there, read as that reading reads it, and the same one each time.
#include "tools/query/script_statements.hpp"

#include "sql/script/classify.hpp"
#include "sql/script/split.hpp"
#include "sql/script/transaction_step.hpp"
#include "tools/query/transaction_end.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace zeradeza_client::tools::query {
namespace {

using sql::Backslashes;
using sql::DoubleQuotes;
using sql::Quoting;

// Each reading cuts this script elsewhere: a backslash ends a literal or
// escapes its quote, double quotes hold a string or a name.
const std::string SCRIPT = "SELECT 'a\\';b' AS s; BEGIN; SET SESSION sql_mode = 'ANSI_QUOTES';\n"
                           "INSERT INTO t VALUES (\"c\\\";d\"); COMMIT; -- done\n";

std::vector<Quoting> readings() {
    return {Quoting::for_session(model::Engine::MariaDb, Backslashes::Escape),
            Quoting::for_session(model::Engine::MariaDb, Backslashes::Plain),
            Quoting::for_session(model::Engine::MariaDb, Backslashes::Escape, DoubleQuotes::Names),
            Quoting::for_session(model::Engine::MariaDb, Backslashes::Plain, DoubleQuotes::Names)};
}

// Every place a walk of any reading may ask for: the start, where each
// statement of each reading ends, and places inside statements.
std::vector<std::size_t> places() {
    std::vector<std::size_t> at = {0, 5, 30};
    for (const auto& quoting : readings()) {
        for (auto piece = sql::script::next_statement(SCRIPT, 0, quoting); piece;
             piece = sql::script::next_statement(SCRIPT, piece->next, quoting))
            at.push_back(piece->next);
    }
    std::ranges::sort(at);
    at.erase(std::unique(at.begin(), at.end()), at.end());
    return at;
}

void expect_read_as_cut(ScriptStatements& statements, std::size_t from, const Quoting& quoting) {
    SCOPED_TRACE(::testing::Message() << "from " << from << ", backslashes " << int(quoting.backslashes())
                                      << ", double quotes " << int(quoting.double_quotes()));
    const auto expected = sql::script::next_statement(SCRIPT, from, quoting);
    const auto cut = statements.cut(from, quoting);
    const auto* read = statements.read(from, quoting);
    ASSERT_EQ(cut.has_value(), expected.has_value());
    ASSERT_EQ(read != nullptr, expected.has_value());
    if (!expected) return;
    EXPECT_EQ(cut->text, expected->text);
    EXPECT_EQ(cut->next, expected->next);
    EXPECT_EQ(read->text, expected->text);
    EXPECT_EQ(read->next, expected->next);
    EXPECT_EQ(read->quoting, quoting);
    EXPECT_EQ(read->kind, sql::script::classify_statement(expected->text, quoting));
    EXPECT_EQ(read->only_comments, sql::script::holds_only_comments(expected->text, quoting));
    EXPECT_EQ(read->needs_authorization, needs_write_authorization(expected->text, read->kind, quoting));
    EXPECT_EQ(read->commits, is_commit(expected->text, quoting));
    EXPECT_EQ(read->step.step, sql::script::read_transaction_step(expected->text, quoting).step);
}

TEST(ScriptStatements, EachPlaceAndReadingGivesTheStatementCutThere) {
    const auto at = places();
    struct Order {
        std::string name;
        std::vector<std::pair<std::size_t, Quoting>> asks;
    };
    std::vector<Order> orders;
    // One reading after another, forwards as a run walks.
    Order forwards{"Forwards", {}};
    for (const auto& quoting : readings())
        for (auto from : at)
            forwards.asks.emplace_back(from, quoting);
    orders.push_back(forwards);
    // Backwards: each place is asked before the one that ends there.
    Order backwards{"Backwards", forwards.asks};
    std::ranges::reverse(backwards.asks);
    orders.push_back(backwards);
    // The readings taking turns at each place, as the guard's walk and a run
    // whose reading changes midway do.
    Order interleaved{"Interleaved", {}};
    for (auto from : at)
        for (const auto& quoting : readings())
            interleaved.asks.emplace_back(from, quoting);
    orders.push_back(interleaved);
    for (const auto& order : orders) {
        SCOPED_TRACE(order.name);
        ScriptStatements statements(SCRIPT);
        for (const auto& [from, quoting] : order.asks)
            expect_read_as_cut(statements, from, quoting);
        // Each statement is read once and stays where it was read.
        for (const auto& [from, quoting] : order.asks)
            EXPECT_EQ(statements.read(from, quoting), statements.read(from, quoting));
    }
}

TEST(ScriptStatements, AStatementReadEarlyStaysAsMoreAreRead) {
    std::string script;
    for (int i = 0; i < 500; ++i)
        script += "INSERT INTO t VALUES (" + std::to_string(i) + ");\n";
    ScriptStatements statements(script);
    const auto quoting = Quoting::default_mode(model::Engine::Sqlite);
    const auto* first = statements.read(0, quoting);
    ASSERT_NE(first, nullptr);
    std::size_t count = 0;
    for (const auto* statement = first; statement != nullptr; statement = statements.read(statement->next, quoting))
        ++count;
    EXPECT_EQ(count, 500U);
    EXPECT_EQ(first->text, "INSERT INTO t VALUES (0)");
    EXPECT_EQ(statements.read(0, quoting), first);
}

} // namespace
} // namespace zeradeza_client::tools::query
