// The explanation request against a loopback server that speaks the
// service's request and reply: the document byte for byte, the reply's
// reading, every failure text.
#include "diagnose/diagnosis_request.hpp"
#include "zc_test/loopback_http.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace zeradeza_client::diagnose {
namespace {

using nlohmann::json;
using zc_test::json_reply;
using zc_test::LoopbackHttpServer;
using zc_test::ReceivedRequest;

// Covers the explanation request in three layers. `diagnosis_request_body` builds the document
// from the engine and the message, `read_diagnosis_reply` turns a parsed reply into a diagnosis or
// a failure text, and `request_diagnosis` sends the one and reads the other over HTTP. The first
// two are checked without a network. The exchange tests then tie the layers together by comparing
// the sent body with the builder's output, and add the failures that only a connection or an
// unparsable reply can cause.
TEST(DiagnosisBody, MembersInByteOrderAtEveryLevel) {
    const std::string body = diagnosis_request_body("MySQL", "Unknown column 'x' in 'field list'").dump(-1, ' ', false);
    EXPECT_TRUE(body.starts_with(R"({"model":"zelmo-latest","questions":{"kind":{"criteria":{"connection":{)"
                                 R"("examples":["Lost connection to server during query",)"))
        << body;
    // In byte order `state` follows `model` and `questions`, so the document ends with the
    // caller's own two values. They come directly after the close of the last question, whose
    // final member is its `type`.
    EXPECT_TRUE(body.ends_with(R"("type":"noul"}},"state":{"database_engine":"MySQL",)"
                               R"("error_message":"Unknown column 'x' in 'field list'"}})"))
        << body;
    // Within a criterion: examples, then not_for, then what.
    EXPECT_NE(body.find(R"("syntax":{"examples":["You have an error in your SQL syntax near 'FRM orders'",)"
                        R"("Syntax error: failed at position 14"],"not_for":"SQL that parses but names something )"
                        R"(missing, or uses a feature the engine lacks.","what":"The SQL could not be parsed — a )"
                        R"(typo, a missing keyword, unbalanced quotes or parentheses."})"),
              std::string::npos);
    // The catch-all category has a description only, without examples or exclusions.
    EXPECT_NE(body.find(R"("other":{"what":"None of the above fits the message."})"), std::string::npos);
}

TEST(DiagnosisBody, TenCategoriesWithNotForOnlyWhereGiven) {
    const auto body = diagnosis_request_body("SQLite", "x");
    const auto& criteria = body.at("questions").at("kind").at("criteria");
    std::vector<std::string> ids;
    std::vector<std::string> with_not_for;
    for (const auto& [id, criterion] : criteria.items()) {
        ids.push_back(id);
        if (criterion.contains("not_for")) with_not_for.push_back(id);
        // Examples are demanded of the other categories and forbidden for `other`; the comparison
        // fails in both directions.
        EXPECT_EQ(criterion.contains("examples"), id != "other") << id;
    }
    // Comparing the whole list catches a category that is added, dropped or renamed. These ids are
    // also the words a reply uses for its choice, so a change here has to be matched in the
    // reader.
    EXPECT_EQ(ids, (std::vector<std::string>{"connection", "constraint", "other", "permission", "resource", "syntax",
                                             "timeout", "unknown_column", "unknown_table", "unsupported"}));
    EXPECT_EQ(with_not_for, (std::vector<std::string>{"connection", "syntax", "unknown_column", "unsupported"}));
    EXPECT_EQ(body.at("questions").at("kind").at("type"), "choice");
    EXPECT_TRUE(criteria.at("constraint").at("examples").at(0).get<std::string>().starts_with("Duplicate entry '"));
}

// One reply and what the reader makes of it: a diagnosis, or the failure text. The name becomes
// part of the test's name, so it must be unique and made of letters, digits and underscores.
struct ReplyCase {
    const char* name;
    const char* reply;
    std::expected<Diagnosis, std::string> expected;
};

class DiagnosisReplies : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(DiagnosisReplies, ReadKindConfidenceAndRetry) {
    // Each reply in the table is valid JSON. Text that does not parse is a matter for
    // `request_diagnosis` and is tested further down.
    EXPECT_EQ(read_diagnosis_reply(json::parse(GetParam().reply)), GetParam().expected);
}

// Must stay above the table. Objects at namespace scope in one file are initialised in order of
// definition, and the table copies this one.
const std::unexpected<std::string> NO_CATEGORY{"Nimbrel returned no category"};

// The retry flag turns on at 0.6: a value of 0.6 gives true, 0.59 gives false, and the number
// itself is kept either way. A missing retry answer gives false and 0, and a confidence that is a
// string gives 0. Numbers are not limited to the range 0 to 1, and 1e300, which fits a double but
// not a float, becomes infinity. A choice that is an unknown word is still an answer and reads as
// Other, while a choice that is no string, or a missing `kind` object, is a failure.
const ReplyCase REPLY_CASES[] = {
    {"Timeout", R"({"answers":{"kind":{"choice":"timeout","confidence":0.93},"retryable":{"noul":0.8}}})",
     Diagnosis{ErrorKind::Timeout, 0.93f, true, 0.8f}},
    {"RetryAtTheThreshold", R"({"answers":{"kind":{"choice":"timeout","confidence":0.93},"retryable":{"noul":0.6}}})",
     Diagnosis{ErrorKind::Timeout, 0.93f, true, 0.6f}},
    {"RetryJustBelow", R"({"answers":{"kind":{"choice":"timeout","confidence":0.93},"retryable":{"noul":0.59}}})",
     Diagnosis{ErrorKind::Timeout, 0.93f, false, 0.59f}},
    {"NoRetryAnswer", R"({"answers":{"kind":{"choice":"unknown_column","confidence":0.5}}})",
     Diagnosis{ErrorKind::UnknownColumn, 0.5f, false, 0.0f}},
    {"CapitalisedChoiceIsOther", R"({"answers":{"kind":{"choice":"Timeout","confidence":0.9}}})",
     Diagnosis{ErrorKind::Other, 0.9f, false, 0.0f}},
    {"OtherChoice", R"({"answers":{"kind":{"choice":"other","confidence":0.2}}})",
     Diagnosis{ErrorKind::Other, 0.2f, false, 0.0f}},
    {"UnlistedChoice", R"({"answers":{"kind":{"choice":"cosmic_rays","confidence":0.2}}})",
     Diagnosis{ErrorKind::Other, 0.2f, false, 0.0f}},
    {"IntegerConfidence", R"({"answers":{"kind":{"choice":"unsupported","confidence":1}}})",
     Diagnosis{ErrorKind::Unsupported, 1.0f, false, 0.0f}},
    {"StringConfidence", R"({"answers":{"kind":{"choice":"syntax","confidence":"0.9"}}})",
     Diagnosis{ErrorKind::Syntax, 0.0f, false, 0.0f}},
    {"ConfidenceNotClamped", R"({"answers":{"kind":{"choice":"permission","confidence":7},"retryable":{"noul":3}}})",
     Diagnosis{ErrorKind::Permission, 7.0f, true, 3.0f}},
    {"ConfidenceBeyondAFloat",
     R"({"answers":{"kind":{"choice":"resource","confidence":1e300},"retryable":{"noul":-1e300}}})",
     Diagnosis{ErrorKind::Resource, std::numeric_limits<float>::infinity(), false,
               -std::numeric_limits<float>::infinity()}},
    {"NumericChoice", R"({"answers":{"kind":{"choice":3}}})", NO_CATEGORY},
    {"NoAnswers", R"({"id":"r1"})", NO_CATEGORY},
    {"KindNotAnObject", R"({"answers":{"kind":"timeout"}})", NO_CATEGORY},
    {"NotAnObject", R"([1,2])", NO_CATEGORY},
};

INSTANTIATE_TEST_SUITE_P(Cases, DiagnosisReplies, ::testing::ValuesIn(REPLY_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DiagnosisRequest, SendsTheDocumentWithTheBearerKey) {
    // The reply carries a `usage` member that the diagnosis has no place for; extra members must
    // not disturb the reading.
    LoopbackHttpServer server([](const ReceivedRequest&) {
        return json_reply(200, R"({"answers":{"kind":{"choice":"unknown_table","confidence":0.7},)"
                               R"("retryable":{"noul":0.1}},"usage":{"units":3}})");
    });
    auto diagnosis = request_diagnosis("nb-key", "MariaDB", "Table 'shop.orderz' doesn't exist", server.base_url());
    // The retry value 0.1 lies below the threshold, so the flag is false although the question was
    // answered.
    EXPECT_EQ(diagnosis, (Diagnosis{ErrorKind::UnknownTable, 0.7f, false, 0.1f}));
    const auto request = server.last_request();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/v1/vantrel");
    EXPECT_EQ(request.header("authorization"), "Bearer nb-key");
    EXPECT_EQ(request.header("content-type"), "application/json");
    // Equal as text, so member order and escaping on the wire are those of the builder.
    EXPECT_EQ(request.body, diagnosis_request_body("MariaDB", "Table 'shop.orderz' doesn't exist").dump());
}

TEST(DiagnosisRequest, StatusTexts) {
    // 401 and 403 share one text because both point the user to the key. 429 has its own, and the
    // remaining statuses are named by number.
    const std::pair<int, const char*> cases[] = {
        {401, "Nimbrel rejected the API key. Check it in Settings → Error help."},
        {403, "Nimbrel rejected the API key. Check it in Settings → Error help."},
        {429, "Rate limited by Nimbrel."},
        {500, "Nimbrel returned HTTP 500."},
        {404, "Nimbrel returned HTTP 404."},
    };
    for (const auto& [status, text] : cases) {
        SCOPED_TRACE(status);
        // The body holds a message of its own, "no", which must not show up in the result: the
        // status alone decides the text.
        LoopbackHttpServer server(
            [status](const ReceivedRequest&) { return json_reply(status, R"({"error":{"message":"no"}})"); });
        EXPECT_EQ(request_diagnosis("k", "MySQL", "m", server.base_url()), std::unexpected(std::string(text)));
    }
}

TEST(DiagnosisRequest, UnreadableAndMissingAnswers) {
    // Whatever the reader refuses, a number beyond a double's range included.
    for (const std::string& unreadable :
         {std::string("Service Unavailable"),
          std::string(R"({"answers":{"kind":{"choice":"timeout","confidence":1e999}}})"),
          std::string(R"({"answers":{"kind":{"choice":"timeout\xff"}}})"), std::string(100'000, '[')}) {
        // Shortened because one of the replies is 100,000 characters long.
        SCOPED_TRACE(unreadable.substr(0, 80));
        LoopbackHttpServer not_json([unreadable](const ReceivedRequest&) { return json_reply(200, unreadable); });
        auto garbled = request_diagnosis("k", "MySQL", "m", not_json.base_url());
        ASSERT_FALSE(garbled);
        // Only the start is fixed; what follows is the parser's own description and differs from
        // reply to reply.
        EXPECT_TRUE(garbled.error().starts_with("Could not read the Nimbrel response: ")) << garbled.error();
    }
    // The same depth as the last reply above, but with the brackets closed. This is valid JSON, so
    // it passes the parser and is refused by the reader as an array, like `[1,2]` in the table.
    // Together the two show that deep nesting ends in an ordinary failure and does not exhaust the
    // stack.
    LoopbackHttpServer nested(
        [](const ReceivedRequest&) { return json_reply(200, std::string(100'000, '[') + std::string(100'000, ']')); });
    EXPECT_EQ(request_diagnosis("k", "MySQL", "m", nested.base_url()), NO_CATEGORY);

    // The status arrives but the body breaks off. That counts as a response that could not be
    // read, not as a service that could not be reached.
    LoopbackHttpServer cut([](const ReceivedRequest&) {
        auto reply = json_reply(200, R"({"answers":)");
        reply.ending = zc_test::ScriptedReply::Ending::Drop;
        return reply;
    });
    auto broken = request_diagnosis("k", "MySQL", "m", cut.base_url());
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().starts_with("Could not read the Nimbrel response: ")) << broken.error();

    // Nothing listens on this port, so the connection itself fails and there is no status or body
    // to judge.
    const std::string closed = "http://127.0.0.1:" + std::to_string(zc_test::closed_loopback_port());
    auto unreachable = request_diagnosis("k", "MySQL", "m", closed);
    ASSERT_FALSE(unreachable);
    EXPECT_TRUE(unreachable.error().starts_with("Could not reach Nimbrel: ")) << unreachable.error();
}

} // namespace
} // namespace zeradeza_client::diagnose
