// parse_ddl through the command table: no service, arguments decoded, the
// diagram encoded as the interface reads it, refusals as command failures.
#include "zc_test/command_caller.hpp"
#include "zc_test/msg_builder.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace zeradeza_client::commands {
namespace {

using zc_test::Bytes;
using zc_test::msg;

// The command takes no service: an empty container serves.
tirlo::CommandResult parse_ddl(const Bytes& body) {
    // The caller is a function-local static, built at the first call and then shared by every test
    // in the process.
    static const zc_test::CommandCaller caller(std::make_shared<const tirlo::Container>());
    return caller.call("parse_ddl", body);
}

// One column as the diagram's record encodes it.
void column(zc_test::Msg& m, const char* name, const char* type, bool nullable, bool pk, bool unique) {
    // `map(5)` only announces five pairs, so exactly five must follow over these two lines. The
    // tests compare whole byte strings, so the order of the keys counts as much as their values.
    m.map(5).str("name").str(name).str("data_type").str(type).str("nullable").boolean(nullable);
    m.str("pk").boolean(pk).str("unique").boolean(unique);
}

// The middle statement is no SQL, yet the call succeeds: it counts among the 3 statements, is the
// 1 skipped, and the tables on both sides of it survive.
TEST(ParseDdlCommand, AnswersTheDiagramAsAMapOfFiveFields) {
    auto answer = parse_ddl(msg().arr(2).str("mysql").str("CREATE TABLE a (id INT PRIMARY KEY);\n"
                                                          "oops;\n"
                                                          "CREATE TABLE b (a_id INT REFERENCES a);"));
    ASSERT_TRUE(answer) << answer.error().display();

    zc_test::Msg expected;
    expected.map(5).str("model").map(2).str("tables").arr(2);
    expected.map(2).str("name").str("a").str("columns").arr(1);
    // `PRIMARY KEY` alone makes the column not nullable, and it leaves `unique` false.
    column(expected, "id", "INT", false, true, false);
    expected.map(2).str("name").str("b").str("columns").arr(1);
    column(expected, "a_id", "INT", true, false, false);
    // The reference names only table `a`; the edge must still name a column, here `id`, the
    // primary key of `a`.
    expected.str("edges").arr(1).map(4).str("table").str("b").str("column").str("a_id");
    expected.str("ref_table").str("a").str("ref_column").str("id");
    expected.str("dialect").str("mysql").str("statements").uint(3).str("skipped").uint(1);
    expected.str("first_error").str("sql parser error: Expected: an SQL statement, found: oops at Line: 2, Column: 1");
    EXPECT_EQ(*answer, expected.bytes());
}

// Text with only a comment is accepted with zero statements, unlike the blank text refused below.
// `auto` then answers `mysql`, and `first_error` keeps its key, so the map still has five fields.
TEST(ParseDdlCommand, AnAbsentFirstErrorIsNil) {
    auto answer = parse_ddl(msg().arr(2).str("auto").str("-- nothing but a comment"));
    ASSERT_TRUE(answer) << answer.error().display();
    Bytes expected = msg()
                         .map(5)
                         .str("model")
                         .map(2)
                         .str("tables")
                         .arr(0)
                         .str("edges")
                         .arr(0)
                         .str("dialect")
                         .str("mysql")
                         .str("statements")
                         .uint(0)
                         .str("skipped")
                         .uint(0)
                         .str("first_error")
                         .nil();
    EXPECT_EQ(*answer, expected);
}

TEST(ParseDdlCommand, RefusalsAreCommandFailures) {
    struct Case {
        Bytes body;
        const char* error;
    };
    // The first two bodies decode and are refused by the command itself, the third fails while its
    // arguments are decoded, hence the different prefix. `Auto` is refused though `auto` is
    // accepted above: dialect names are case-sensitive.
    const Case cases[] = {
        {msg().arr(2).str("mysql").str(" \n "), "command failed: Paste some CREATE TABLE statements first."},
        {msg().arr(2).str("Auto").str("CREATE TABLE t (a INT)"), "command failed: Unknown dialect: Auto"},
        {msg().arr(1).str("mysql"), "failed to decode command arguments: invalid length 1, expected a tuple of size 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        auto answer = parse_ddl(c.body);
        // The error may be read only from a failed answer, so an unexpected success must end the
        // test here.
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().display(), c.error);
    }
}

} // namespace
} // namespace zeradeza_client::commands
