/*
 * Checks how a ClickHouse query becomes an HTTP request and how the reply is read back. A
 * connection record turns into an endpoint, the endpoint into a URL that names only the settings
 * its account accepts, and the SQL into a body that may gain a FORMAT clause. On the way back, a
 * failed status becomes a sentence plus the server's own first line, and a JSONCompact envelope
 * becomes columns and text cells. The tests compare fixed inputs with exact strings and need no
 * server, so a change of wording or parameter order shows up here.
 */
#include "db/engine/clickhouse/account_settings.hpp"
#include "db/engine/clickhouse/endpoint.hpp"
#include "db/engine/clickhouse/json_compact.hpp"
#include "db/engine/clickhouse/request.hpp"
#include "http/http_client.hpp"

#include <gtest/gtest.h>

#include <map>

namespace zeradeza_client::db::clickhouse {
namespace {

// Sets nothing but the engine, so whatever a test does not assign afterwards exercises the
// record's own defaults.
model::ConnConfig clickhouse_record() {
    model::ConnConfig record;
    record.engine = model::Engine::ClickHouse;
    return record;
}

TEST(ClickHouseEndpoint, FromConfig) {
    auto record = clickhouse_record();
    record.host = "  ";
    record.require_tls = true;
    record.username = " \t";
    // Blanks can be part of a password, so this field must come through untouched while those
    // around it are trimmed.
    record.password = " secret ";
    record.database = " sales ";
    record.statement_timeout_secs = 30;
    record.read_only = true;
    auto endpoint = ClickHouseEndpoint::from_config(record, std::nullopt);
    // No port is set on the record, so the TLS choice picks it: 8443 with https here, 8123 with
    // http further down. An explicit port such as 9000 wins over both.
    EXPECT_EQ(endpoint.base_url, "https://127.0.0.1:8443");
    EXPECT_EQ(endpoint.user, "default");
    EXPECT_EQ(endpoint.password, " secret ");
    EXPECT_EQ(endpoint.database, "sales");
    EXPECT_EQ(endpoint.timeout_secs, 30u);
    EXPECT_TRUE(endpoint.read_only);

    record.require_tls = false;
    record.host = " ch.example ";
    EXPECT_EQ(clickhouse_base_url(record, std::nullopt), "http://ch.example:8123");
    record.port = 9000;
    EXPECT_EQ(clickhouse_base_url(record, std::nullopt), "http://ch.example:9000");
    // A local end replaces both host and port, even the port 9000 set explicitly above.
    EXPECT_EQ(clickhouse_base_url(record, LocalEnd{"127.0.0.1", 40001}), "http://127.0.0.1:40001");
}

TEST(ClickHouseRequest, UrlParametersInOrder) {
    // The last member, accepts, is left to its default, which accepts every setting; that is why
    // the URL below carries them all.
    ClickHouseEndpoint endpoint{"http://h:8123", "u", "p", "sales", 30, true};
    // The comparison is on the whole string, so the order of parameters is part of the contract.
    // The row cap 2001 travels as a pair: max_result_rows sets the limit, and the break mode makes
    // the server stop there with a partial result instead of raising an error.
    EXPECT_EQ(clickhouse_url(endpoint, std::string("17"), 2001),
              "http://h:8123/"
              "?default_format=JSONCompact&output_format_json_quote_denormals=1&database=sales&query_id=17&max_"
              "execution_time=30"
              "&readonly=2&max_result_rows=2001&result_overflow_mode=break");
    // An empty database, a zero timeout, a false read_only and a zero row cap each drop their
    // parameter rather than sending an empty or zero value.
    ClickHouseEndpoint plain{"http://h:8123", "u", "p", "", 0, false};
    const std::string head = "http://h:8123/?default_format=JSONCompact&output_format_json_quote_denormals=1";
    EXPECT_EQ(clickhouse_url(plain, std::nullopt, 0), head);
    // An absent query id and an empty one differ: nullopt omits the parameter, while an empty
    // string still writes query_id= with nothing after it.
    EXPECT_EQ(clickhouse_url(plain, std::string(""), 0), head + "&query_id=");
}

// An account that refuses settings gets requests that name none of them;
// the rest of the URL stays as it is.
TEST(ClickHouseRequest, UrlNamesOnlyTheSettingsTheAccountAccepts) {
    // The endpoint still asks for read-only, a timeout of 30 and a cap of 2001, yet none of these
    // reaches the URL, because accepts outranks what the endpoint wants.
    ClickHouseEndpoint endpoint{"http://h:8123", "u", "p", "sales", 30, true, AccountSettings::none()};
    EXPECT_EQ(clickhouse_url(endpoint, std::string("17"), 2001),
              "http://h:8123/?default_format=JSONCompact&database=sales&query_id=17");
    endpoint.accepts = AccountSettings{};
    // Flags act one by one: refusing readonly removes only readonly=2, and the time limit and row
    // cap are still sent although read_only stays true.
    endpoint.accepts.readonly = false;
    EXPECT_EQ(clickhouse_url(endpoint, std::nullopt, 5),
              "http://h:8123/?default_format=JSONCompact&output_format_json_quote_denormals=1&database=sales"
              "&max_execution_time=30&max_result_rows=5&result_overflow_mode=break");
}

// What the account's rows of system.settings say it accepts, on Debian's
// server (no constraint columns) and on newer ones (min, max, readonly).
TEST(ClickHouseAccountSettings, LearnedFromTheAccountsOwnSettings) {
    const std::vector<std::string> old_columns = {"name", "value", "changed", "description"};
    const std::vector<std::string> new_columns = {"name", "value", "changed", "description", "min", "max", "readonly"};
    // Builds the five rows of an older server, where the only thing that varies is the value of
    // readonly. The order of the rows matters to the erase at the end of this test.
    auto old_rows = [&](const std::string& level) {
        model::QueryRows rows;
        rows.columns = old_columns;
        rows.rows = {{"output_format_json_quote_denormals", "0", "0", "Enables"},
                     {"max_result_rows", "0", "0", "Limit"},
                     {"result_overflow_mode", "throw", "0", "What"},
                     {"max_execution_time", "0", "0", ""},
                     {"readonly", level, level == "0" ? "0" : "1", "0 - everything"}};
        return rows;
    };
    // Newer rows: each setting with its bounds and whether it is constant.
    struct Newer {
        model::Cell min;
        model::Cell max;
        std::string constant;
    };
    // Here readonly stays "0", so only the bounds and the constant flag can change the outcome.
    // Settings absent from the map are unconstrained, and a key that matches none of the five
    // names has no effect.
    auto new_rows = [&](const std::map<std::string, Newer>& constrained) {
        model::QueryRows rows;
        rows.columns = new_columns;
        for (const char* name : {"output_format_json_quote_denormals", "max_result_rows", "result_overflow_mode",
                                 "max_execution_time", "readonly"}) {
            Newer n{std::nullopt, std::nullopt, "0"};
            if (auto found = constrained.find(name); found != constrained.end()) n = found->second;
            rows.rows.push_back({name, "0", "0", "", n.min, n.max, n.constant});
        }
        return rows;
    };
    // A default-constructed value accepts everything, the opposite of none().
    const AccountSettings all{};
    struct Case {
        const char* what;
        model::QueryRows rows;
        AccountSettings accepts;
    };
    // The four flags stand for quoted denormals, the time limit, the row cap and readonly, in that
    // order. The third covers max_result_rows and result_overflow_mode together, since the URL
    // sends them as a pair: a constraint on either one turns it off. A bound of 1000 is enough to
    // count as a refusal, whatever cap a query would ask for.
    const Case cases[] = {
        {"readonly 0", old_rows("0"), all},
        {"readonly 1 refuses every setting", old_rows("1"), AccountSettings::none()},
        {"readonly 2 refuses readonly alone", old_rows("2"), {true, true, true, false}},
        {"an unreadable level counts as the strictest", old_rows("x"), AccountSettings::none()},
        {"no rows at all", {}, AccountSettings::none()},
        {"newer server, no constraints", new_rows({}), all},
        {"a constant setting",
         new_rows({{"max_execution_time", {std::nullopt, std::nullopt, "1"}}}),
         {true, false, true, true}},
        {"a bounded number", new_rows({{"max_result_rows", {std::nullopt, "1000", "0"}}}), {true, true, false, true}},
        {"an empty bound is none", new_rows({{"max_execution_time", {"", std::nullopt, "0"}}}), all},
        {"a constant overflow mode",
         new_rows({{"result_overflow_mode", {std::nullopt, std::nullopt, "1"}}}),
         {true, true, false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(account_settings_from(c.rows), c.accepts);
    }
    auto missing_mode = old_rows("0");
    // Index 2 is the result_overflow_mode row of old_rows. A setting without a row counts as
    // refused, and losing this one also gives up the row cap, although max_result_rows is still
    // listed.
    missing_mode.rows.erase(missing_mode.rows.begin() + 2);
    EXPECT_EQ(account_settings_from(missing_mode), (AccountSettings{true, true, false, true}));
}

TEST(ClickHouseRequest, FormatRule) {
    struct Case {
        std::string sql;
        bool appended;
    };
    // An existing FORMAT is looked for as text near the end of the statement, without parsing. It
    // is found 62 characters from the end (12 for "FORMAT JSON " plus 50) but not 78 from the end
    // (14 plus 64), where the clause is appended after all. Text inside quotes counts as well, so
    // the literal 'FORMAT ' leaves the body unchanged.
    const Case cases[] = {
        {"SELECT 1", true},
        {"select 1 format CSV;", false},
        {"select 1 format CSV ;  \n", false},
        {"SELECT 1 FORMAT TSV" + std::string(" ") + std::string(70, ' ') + "-- tail", true},
        {"SELECT 1 FORMAT JSON " + std::string(50, 'x'), false},
        {"SELECT 'FORMAT ' ", false},
        {"SELECT 1 FORMAT TSV\n" + std::string("-- ") + std::string(64, 'x'), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        auto body = clickhouse_body(c.sql, true);
        EXPECT_EQ(body, c.appended ? c.sql + "\nFORMAT JSONCompact" : c.sql);
        // With false as second argument the SQL must go out byte for byte, whichever way the rule
        // would have decided.
        EXPECT_EQ(clickhouse_body(c.sql, false), c.sql);
    }
    // A closing semicolon stays after the clause would end the statement
    // before it, so the clause takes its place.
    EXPECT_EQ(clickhouse_body("SELECT 1 ; ;\n", true), "SELECT 1\nFORMAT JSONCompact");
    // Trailing blanks are removed only along with a semicolon. Without one the statement keeps its
    // own space and newline, hence the empty line before the clause.
    EXPECT_EQ(clickhouse_body("SELECT 1 \n", true), "SELECT 1 \n\nFORMAT JSONCompact");
}

TEST(ClickHouseRequest, StatusTexts) {
    // Statuses that call for the same action share a text: 401 with 403, and 504 with 503. One
    // without a sentence of its own, such as 500, shows its number.
    EXPECT_EQ(clickhouse_status_text(401), clickhouse_status_text(403));
    EXPECT_EQ(clickhouse_status_text(401), "ClickHouse rejected the credentials. Check the user and password.");
    EXPECT_EQ(clickhouse_status_text(502), "ClickHouse is not answering right now.");
    EXPECT_EQ(clickhouse_status_text(504), clickhouse_status_text(503));
    EXPECT_EQ(clickhouse_status_text(500), "ClickHouse returned HTTP 500.");
    // ClickHouse also answers 404 for errors like an unknown table, so the text points at the
    // statement rather than at the address.
    EXPECT_EQ(clickhouse_status_text(404),
              "ClickHouse rejected the statement \u2014 check the SQL, the table and the database.");
}

// The server's explanation after the program's sentence: its first line,
// readable and bounded, and never the account's password.
TEST(ClickHouseRequest, ServerWordsFollowTheSentence) {
    struct Case {
        const char* what;
        std::string body;
        std::string words;
    };
    // 999 letters and one two-byte character make 1000 characters but 1001 bytes. The cut has to
    // count characters, or it would split the last one.
    const std::string long_line = std::string(999, 'a') + "\xC3\xA9" + "tail";
    // An incomplete character at the very end is dropped and the rest kept, since a size bound can
    // cause it; invalid bytes elsewhere discard the whole text. A long password keeps its first
    // four characters before the ellipsis, a short one keeps none, and each occurrence is
    // replaced.
    const Case cases[] = {
        {"first line only", "Code: 62, e.displayText() = DB::Exception: Syntax error\n0. stack\n",
         "Code: 62, e.displayText() = DB::Exception: Syntax error"},
        {"blanks and a tab", "  Code: 47.\tUnknown identifier: x  \r\n", "Code: 47. Unknown identifier: x"},
        {"cut at 1000 characters", long_line, std::string(999, 'a') + "\xC3\xA9"},
        {"character cut by the client's bound", "Code: 1. caf\xC3", "Code: 1. caf"},
        {"not UTF-8", "Code: 1. \xFF\xFE x\n", ""},
        {"empty", "", ""},
        {"blank first line", "\nCode: 1. later", ""},
        {"password echoed", "Code: 192. Unknown user, password hunter2-long-secret: wrong",
         "Code: 192. Unknown user, password hunt\u2026: wrong"},
        {"short password echoed", "Code: 1. pw=ab1 and ab1", "Code: 1. pw=\u2026 and \u2026"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The password is chosen by the case's label: only a label beginning with "short" gets
        // ab1, so renaming a case can change what it tests.
        const std::string password = std::string(c.what).starts_with("short") ? "ab1" : "hunter2-long-secret";
        EXPECT_EQ(clickhouse_server_words(c.body, password), c.words);
    }

    http::HttpFailure failure;
    failure.stage = http::FailureStage::Status;
    failure.status = 404;
    failure.body = "Code: 60. Table shop.x doesn't exist.\n";
    const std::string text = clickhouse_failure_text(failure, "pw");
    EXPECT_EQ(text, clickhouse_status_text(404) + "\nCode: 60. Table shop.x doesn't exist.");
    // Without server words the sentence stands alone, with no newline left hanging after it.
    failure.body.clear();
    EXPECT_EQ(clickhouse_failure_text(failure, "pw"), clickhouse_status_text(404));

    // Callers that act on a status keep recognising it with words after it.
    EXPECT_TRUE(is_clickhouse_status_failure(text, 404));
    EXPECT_TRUE(is_clickhouse_status_failure(clickhouse_status_text(500), 500));
    EXPECT_FALSE(is_clickhouse_status_failure(text, 500));
    // The status sentence must be matched whole and be followed by the end or a new line. A looser
    // prefix test would take 5000 for 500, or accept the added words in the next check.
    EXPECT_FALSE(is_clickhouse_status_failure("ClickHouse returned HTTP 5000.", 500));
    EXPECT_FALSE(is_clickhouse_status_failure(clickhouse_status_text(500) + " and more", 500));

    // The server's own code, where its words give one.
    EXPECT_EQ(clickhouse_server_code(text), 60);
    EXPECT_EQ(clickhouse_server_code(clickhouse_status_text(404)), std::nullopt);
    EXPECT_EQ(clickhouse_server_code(clickhouse_status_text(500) + "\nCode: x"), std::nullopt);
}

TEST(JsonCompact, KeepsRawCellText) {
    // Strings are decoded, null becomes an absent cell, and every other value keeps the exact
    // characters of the reply: 1.50 keeps its last zero and the object its inner blanks. The final
    // argument 0 means no row cap.
    auto rows = read_json_compact(R"json( {"meta":[{"name":"n","type":"UInt64"},{"name":"d","type":"Decimal(9,2)"},
        {"name":"o","type":"String"}], "data":[["18446744073709551615", 1.50, {"a": "b" }],
        [null, -2e3, "say \"hi\""], [true, [1, 2], "\u00e9"]], "rows": 3, "statistics": {"elapsed": 0.1}} )json",
                                  0);
    ASSERT_TRUE(rows.has_value()) << rows.error();
    EXPECT_EQ(rows->columns, (std::vector<std::string>{"n", "d", "o"}));
    EXPECT_EQ(rows->column_types, (std::vector<std::string>{"UInt64", "Decimal(9,2)", "String"}));
    ASSERT_EQ(rows->rows.size(), 3u);
    EXPECT_EQ(rows->rows[0], (model::Row{"18446744073709551615", "1.50", R"({"a": "b" })"}));
    EXPECT_EQ(rows->rows[1], (model::Row{std::nullopt, "-2e3", "say \"hi\""}));
    EXPECT_EQ(rows->rows[2], (model::Row{"true", "[1, 2]", "\xC3\xA9"}));
}

TEST(JsonCompact, ArrayFormsCapAndRaggedRows) {
    // Both the envelope and a column description may be arrays, read by position instead of by
    // key. The cap of 2 drops the third row, and a row longer than the column list keeps its extra
    // cell.
    auto rows = read_json_compact(R"([[["a","Int8"]], [[1],[2,3],[]]])", 2);
    ASSERT_TRUE(rows.has_value()) << rows.error();
    EXPECT_EQ(rows->columns, std::vector<std::string>{"a"});
    EXPECT_EQ(rows->rows, (std::vector<model::Row>{{"1"}, {"2", "3"}}));
}

TEST(JsonCompact, ErrorsSayWhatWasExpectedAndWhere) {
    struct Case {
        const char* body;
        const char* error;
    };
    // Columns count from 1. In the missing meta case the error is placed at the closing brace,
    // character 12; in the trailing characters case at the x, character 26.
    const Case cases[] = {
        {"Ok.", "expected value at line 1 column 1"},
        {"\"x\"", "invalid type: string, expected struct Envelope at line 1 column 1"},
        {R"({"data": []})", "missing field `meta` at line 1 column 12"},
        {"{\"meta\": [[\"a\"]],\n \"data\": []}", "invalid length 1, expected struct Meta with 2 elements"},
        {R"json({"meta": [{"name": "a"}], "data": []})json", "missing field `type`"},
        {R"({"meta": [], "data": []} x)", "trailing characters at line 1 column 26"},
        {R"({"meta": [], "data": [[1, )", "EOF while parsing a value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        auto rows = read_json_compact(c.body, 0);
        ASSERT_FALSE(rows.has_value());
        EXPECT_NE(rows.error().find(c.error), std::string::npos) << rows.error();
    }
}

// A server's answer nested without end is refused, not followed; numbers
// out of any binary range are cells like any other.
TEST(JsonCompact, DeepNestingIsRefusedAndNumbersKeepTheirText) {
    // The million brackets are never closed, so the expected error also shows that reading stopped
    // at the depth limit and not at the end of the input.
    const std::string deep = R"({"meta": [{"name": "a", "type": "String"}], "data": [[)" + std::string(1'000'000, '[');
    auto refused = read_json_compact(deep, 0);
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(refused.error().find("recursion limit exceeded"), std::string::npos) << refused.error();

    // A double ends near 1.8e308, so converting would turn 1e999 into infinity and 1e-400 into
    // zero.
    auto rows = read_json_compact(R"({"meta": [{"name": "a", "type": "Float64"}], "data": [[1e999], [-1e400], )"
                                  R"([1e-400], [123456789012345678901234567890]]})",
                                  0);
    ASSERT_TRUE(rows.has_value()) << rows.error();
    EXPECT_EQ(rows->rows,
              (std::vector<model::Row>{{"1e999"}, {"-1e400"}, {"1e-400"}, {"123456789012345678901234567890"}}));
}

// A reader that must stop after some rows learns where the last of them
// ends, however the reply arrives in pieces, and whatever its cells hold;
// the envelope closed there reads as those rows.
TEST(JsonCompact, RowsAreCountedAsTheReplyArrives) {
    // The reply is full of false signs: a column named data, brackets inside names and strings, an
    // escaped quote and an escaped backslash. Counting brackets without tracking strings and
    // escapes would end a row too early.
    const std::string reply = "{\n\t\"meta\":\n\t[\n\t\t{\"name\": \"data\", \"type\": \"Array(String)\"},\n"
                              "\t\t{\"name\": \"x]\", \"type\": \"String\"}\n\t],\n\n\t\"data\":\n\t[\n"
                              "\t\t[[\"a]\", \"[b\"], \"say \\\"]}\\\"\"],\n"
                              "\t\t[[], \"\\\\\"],\n"
                              "\t\t[[\"c\"], {\"k\": [1]}]\n"
                              "\t],\n\n\t\"rows\": 3\n}\n";
    const std::vector<model::Row> all_rows = {
        {R"(["a]", "[b"])", "say \"]}\""}, {"[]", "\\"}, {R"(["c"])", R"({"k": [1]})"}};
    // Pieces of one byte split every escape and key, so the counter must carry its state from one
    // feed to the next.
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, reply.size()}) {
        for (std::uint64_t wanted : {1U, 2U, 3U, 4U}) {
            SCOPED_TRACE(testing::Message() << "pieces of " << piece << ", " << wanted << " wanted");
            EnvelopeRows rows(wanted);
            bool whole = false;
            std::size_t fed = 0;
            while (fed < reply.size() && !whole) {
                whole = rows.feed(std::string_view(reply).substr(fed, piece));
                fed += piece;
            }
            // Asking for 4 rows of 3 never completes: the end of the data array does not count as
            // the wanted row.
            if (wanted > all_rows.size()) {
                EXPECT_FALSE(whole);
                EXPECT_FALSE(rows.wanted_end());
                continue;
            }
            ASSERT_TRUE(whole);
            ASSERT_TRUE(rows.wanted_end());
            // The end is an offset into the whole reply, not into the last piece. The text up to
            // it is an unfinished envelope, which closed_envelope completes so that it parses.
            auto read = read_json_compact(closed_envelope(std::string_view(reply).substr(0, *rows.wanted_end())), 0);
            ASSERT_TRUE(read.has_value()) << read.error();
            EXPECT_EQ(read->columns, (std::vector<std::string>{"data", "x]"}));
            EXPECT_EQ(read->rows, std::vector<model::Row>(all_rows.begin(), all_rows.begin() + wanted));
        }
    }
}

TEST(JsonCompact, StringCellThatDoesNotDecodeKeepsItsRawText) {
    // JSON has no \q escape, so the cell falls back to its raw text, quotes included, instead of
    // failing the read.
    EXPECT_EQ(json_cell_text(R"("bad \q escape")"), R"("bad \q escape")");
    EXPECT_EQ(json_cell_text("null"), std::nullopt);
}

} // namespace
} // namespace zeradeza_client::db::clickhouse
