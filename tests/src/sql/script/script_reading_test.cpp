// The readings a guard weighs a script by: which ways a session may read a
// text, and on how many of them a statement of the script needs writing.
#include "sql/script/classify.hpp"
#include "sql/script/script_reading.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zeradeza_client::model::Engine;
using zeradeza_client::sql::Backslashes;
using zeradeza_client::sql::DoubleQuotes;
using zeradeza_client::sql::Quoting;
using zeradeza_client::sql::SessionReading;
using zeradeza_client::sql::script::classify_statement;
using zeradeza_client::sql::script::Reach;
using zeradeza_client::sql::script::StatementKind;
using zeradeza_client::sql::script::statements_where;

const Quoting ESCAPE = Quoting::for_session(Engine::MariaDb, Backslashes::Escape);
const Quoting PLAIN = Quoting::for_session(Engine::MariaDb, Backslashes::Plain);
const Quoting ESCAPE_NAMES = Quoting::for_session(Engine::MariaDb, Backslashes::Escape, DoubleQuotes::Names);
const Quoting PLAIN_NAMES = Quoting::for_session(Engine::MariaDb, Backslashes::Plain, DoubleQuotes::Names);

// A reading of double quotes as names is weighed only where it may end a
// quoted run elsewhere than the reading of them as strings: a text without
// that ambiguity is read exactly as before, by the strings reading alone.
TEST(SessionReading, WeighsNamesInDoubleQuotesWhereTheyEndElsewhere) {
    const auto escape = SessionReading::with_backslashes(Engine::MariaDb, Backslashes::Escape);
    const auto plain = SessionReading::with_backslashes(Engine::MariaDb, Backslashes::Plain);
    const auto unsettled = SessionReading::unsettled(Engine::MariaDb);
    struct Case {
        SessionReading reading;
        std::string text;
        std::vector<Quoting> readings;
    };
    const std::vector<Case> cases = {
        {escape, R"(SELECT "a\"b" AS s)", {ESCAPE, ESCAPE_NAMES}},
        {escape, R"(SELECT "a" AS s FROM t)", {ESCAPE}},
        {escape, R"(SELECT 'a\'b' AS s)", {ESCAPE}},
        {plain, R"(SELECT "a\"b" AS s)", {PLAIN}},
        {unsettled, R"(SELECT "a\"b" AS s)", {ESCAPE, PLAIN, ESCAPE_NAMES}},
        {unsettled, "SELECT 1", {ESCAPE, PLAIN}},
        // A session known to read them as names keeps that reading.
        {SessionReading::known(PLAIN_NAMES), R"(SELECT "a" AS s)", {PLAIN_NAMES}},
        {SessionReading::unsettled(Engine::Sqlite), R"(SELECT "a\"b" AS s)", {Quoting::default_mode(Engine::Sqlite)}},
        {SessionReading::unsettled(Engine::ClickHouse),
         R"(SELECT "a\"b" AS s)",
         {Quoting::default_mode(Engine::ClickHouse)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.reading.possible(c.text), c.readings);
    }
    EXPECT_EQ(escape.possible(), (std::vector<Quoting>{ESCAPE, ESCAPE_NAMES}));
    EXPECT_FALSE(escape.settled());
    EXPECT_EQ(SessionReading::known(PLAIN).settled(), PLAIN);
}

bool writes(std::string_view statement, const Quoting& quoting) {
    const auto kind = classify_statement(statement, quoting);
    return kind != StatementKind::Read && kind != StatementKind::Session;
}

bool double_quotes_as_strings(const Quoting& quoting) {
    return quoting.double_quotes() == DoubleQuotes::Strings;
}

std::string reach_text(Reach reach) {
    switch (reach) {
    case Reach::None:
        return "none";
    case Reach::Some:
        return "some";
    case Reach::Every:
        return "every";
    }
    return "?";
}

// On a connection whose backslash rule is known, a write that only a session
// reading double quotes as names sees is still found, and the readings of
// them as strings alone do not disagree over it.
TEST(StatementsWhere, FindsAWriteThatOnlyNamesInDoubleQuotesReveal) {
    const auto escape = SessionReading::with_backslashes(Engine::MariaDb, Backslashes::Escape);
    struct Case {
        SessionReading reading;
        std::string script;
        Reach every_reading;
        Reach as_strings;
    };
    const std::vector<Case> cases = {
        {escape, R"(SELECT 1 AS "x\" INTO OUTFILE '/tmp/f' -- ")", Reach::Some, Reach::None},
        {escape, R"(SELECT "x\"; DELETE FROM t; -- ")", Reach::Some, Reach::None},
        {escape, R"(SELECT "a\"b" AS s; SELECT 2)", Reach::None, Reach::None},
        {escape, R"(SELECT "a" AS s INTO OUTFILE '/tmp/f')", Reach::Every, Reach::Every},
        // After a statement that may change sql_mode, every reading; only
        // double quotes read as names (backslashes still escaping) reach the
        // file: read plainly, the first literal ends at its backslash.
        {escape, R"(SET sql_mode = 'ANSI_QUOTES'; SELECT 'a\'' AS "x\" INTO OUTFILE '/tmp/f' -- ")", Reach::Some,
         Reach::None},
        {escape, R"(SET sql_mode = ''; SELECT "x\" INTO OUTFILE '/tmp/f' -- ")", Reach::Some, Reach::Some},
        // A reading the caller knows for certain is the only one.
        {SessionReading::known(ESCAPE), R"(SELECT 1 AS "x\" INTO OUTFILE '/tmp/f' -- ")", Reach::None, Reach::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(reach_text(statements_where(c.script, c.reading, writes)), reach_text(c.every_reading));
        EXPECT_EQ(reach_text(statements_where(c.script, c.reading, writes, double_quotes_as_strings)),
                  reach_text(c.as_strings));
    }
}

} // namespace
