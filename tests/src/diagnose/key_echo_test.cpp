// An error-explanation service that echoes the "Bearer" header it was sent:
// in the body of an error status, in a reply that breaks inside a string
// holding it, and inside replies that parse. Driven through the command
// table with the key in the real Secret Service; what the interface receives
// must be free of the key and of control characters, and still say what went
// wrong.
#include "commands/types/diagnose_tables.hpp"
#include "http/api_endpoints.hpp"
#include "wire/encode.hpp"
#include "zc_test/command_caller.hpp"
#include "zc_test/echo_checks.hpp"
#include "zc_test/keyed_store.hpp"
#include "zc_test/loopback_http.hpp"
#include "zc_test/msg_builder.hpp"

#include <gtest/gtest.h>

#include <mutex>

namespace zeradeza_client::diagnose {
namespace {

using zc_test::msg;
using zc_test::ReceivedRequest;

struct Key {
    const char* name;
    std::string key;
};

// A key long enough to show its first characters, and one too short to
// show any.
const Key KEYS[] = {{"LongKey", "nim-live-Echo4Tq8Wz2Rb6Yc"}, {"ShortKey", "nb-7"}};

struct Place {
    const char* name;
    int status;
    // The reply; "$ECHO" stands for the authorization header as received.
    std::string reply;
    // The command's error text; "$COLUMN" stands where the reader stopped.
    std::string answer;
};

const Place PLACES[] = {
    {"RejectedKeyBody", 401, R"({"error":"invalid authorization $ECHO\n"})",
     "command failed: Nimbrel rejected the API key. Check it in Settings → Error help."},
    {"ServerErrorBody", 500, R"({"error":"cannot serve $ECHO"})", "command failed: Nimbrel returned HTTP 500."},
    {"BrokenReply", 200, "{\"error\":\"$ECHO\x01\"}",
     "command failed: Could not read the Nimbrel response: parse error at line 1, column $COLUMN: syntax error while "
     "parsing value - invalid string: control character U+0001 (SOH) must be escaped to \\u0001"},
    {"EchoWithoutCategory", 200, R"({"answers":{"echo":"$ECHO"}})", "command failed: Nimbrel returned no category"},
};

struct EchoCase {
    const Key* key;
    const Place* place;
};

std::vector<EchoCase> echo_cases() {
    std::vector<EchoCase> cases;
    for (const auto& key : KEYS) {
        for (const auto& place : PLACES)
            cases.push_back({&key, &place});
    }
    return cases;
}

std::string replaced(std::string text, std::string_view mark, const std::string& by) {
    if (auto at = text.find(mark); at != std::string::npos) text.replace(at, mark.size(), by);
    return text;
}

class NimbrelKeyEcho : public testing::KeyedStoreTest, public ::testing::WithParamInterface<EchoCase> {
protected:
    NimbrelKeyEcho()
        : m_server([this](const ReceivedRequest& request) {
              const auto& place = *GetParam().place;
              const std::string header = request.header("authorization");
              {
                  std::lock_guard lock(m_mutex);
                  m_received = header;
              }
              return zc_test::json_reply(place.status, replaced(place.reply, "$ECHO", header));
          }) {
        tirlo::Container container;
        container.bind(meta_ptr());
        container.bind(std::make_shared<http::ApiEndpoints>(http::ApiEndpoints::all_at(m_server.base_url())));
        m_caller.emplace(std::make_shared<const tirlo::Container>(std::move(container)));
    }

    std::string received() {
        std::lock_guard lock(m_mutex);
        return m_received;
    }

    std::mutex m_mutex;
    // Guarded by m_mutex: the authorization header of the last request.
    std::string m_received;
    zc_test::LoopbackHttpServer m_server;
    std::optional<zc_test::CommandCaller> m_caller;
};

TEST_P(NimbrelKeyEcho, TheAnswerHoldsNoKeyAndNoControlCharacter) {
    const auto& [key, place] = GetParam();
    store_key("ai.nimbrel.api-key", key->key);

    auto result = m_caller->call("diagnose_error", msg().arr(2).str("MySQL").str("Lock wait timeout exceeded"));
    ASSERT_FALSE(result);
    const std::string text = result.error().display();

    // The key went out unchanged, in the header that carries it.
    EXPECT_EQ(received(), "Bearer " + key->key);
    EXPECT_FALSE(zc_test::holds_secret_bytes(text, key->key)) << text;
    EXPECT_FALSE(zc_test::holds_control_character(text)) << text;
    // Where the reader stopped: just after the header's bytes in the reply.
    const std::size_t column = std::string_view(R"({"error":")").size() + received().size() + 1;
    EXPECT_EQ(text, replaced(place->answer, "$COLUMN", std::to_string(column)));
}

INSTANTIATE_TEST_SUITE_P(KeyAndPlace, NimbrelKeyEcho, ::testing::ValuesIn(echo_cases()), [](const auto& info) {
    return std::string(info.param.key->name) + "_" + info.param.place->name;
});

class NimbrelEchoedChoice : public testing::KeyedStoreTest {};

// A choice that echoes the header is no category the program knows: the
// answer is Other, and no text of the reply reaches the interface.
TEST_F(NimbrelEchoedChoice, IsOtherAndNothingMore) {
    zc_test::LoopbackHttpServer echoing([](const ReceivedRequest& request) {
        return zc_test::json_reply(
            200, nlohmann::json{{"answers", {{"kind", {{"choice", request.header("authorization")}}}}}}.dump());
    });
    tirlo::Container container;
    container.bind(meta_ptr());
    container.bind(std::make_shared<http::ApiEndpoints>(http::ApiEndpoints::all_at(echoing.base_url())));
    const zc_test::CommandCaller caller(std::make_shared<const tirlo::Container>(std::move(container)));
    for (const auto& key : KEYS) {
        SCOPED_TRACE(key.name);
        store_key("ai.nimbrel.api-key", key.key);
        auto result = caller.call("diagnose_error", msg().arr(2).str("MySQL").str("Lock wait timeout exceeded"));
        ASSERT_TRUE(result) << result.error().display();
        EXPECT_EQ(*result, wire::encode(std::optional<Diagnosis>(Diagnosis{ErrorKind::Other, 0.0f, false, 0.0f})));
    }
}

} // namespace
} // namespace zeradeza_client::diagnose
