// The model lists against loopback servers speaking each provider's list
// format, and the command's key checks against the real Secret Service.
#include "ai/model_list.hpp"
#include "zc_test/keyed_store.hpp"
#include "zc_test/loopback_http.hpp"
#include "zc_test/provider_streams.hpp"

#include <gtest/gtest.h>

namespace zeradeza_client::ai {
namespace {

namespace provider = zc_test::provider;
using zc_test::json_reply;
using zc_test::LoopbackHttpServer;
using zc_test::ReceivedRequest;
using Ids = std::vector<std::string>;

struct ListCase {
    const char* name;
    AiProvider provider;
    int status;
    std::string body;
    std::expected<Ids, std::string> expected;
};

class ModelLists : public ::testing::TestWithParam<ListCase> {};

TEST_P(ModelLists, KeepUsableIdsSortedOnce) {
    const auto& c = GetParam();
    LoopbackHttpServer server([&](const ReceivedRequest&) { return json_reply(c.status, c.body); });
    EXPECT_EQ(list_models(c.provider, "key-1", http::ApiEndpoints::all_at(server.base_url())), c.expected);
}

const ListCase LIST_CASES[] = {
    {"AnthropicSortedWithoutDuplicates", AiProvider::Anthropic, 200,
     R"({"data":[{"id":"b"},{"id":"a"},{"id":"a"},{"type":"model"},"c",{"id":7}],"has_more":false})", Ids{"a", "b"}},
    {"OpenAiChatModelsOnly", AiProvider::OpenAi, 200,
     provider::openai_models({"gpt-5", "o3-mini", "dall-e-3", "o1", "gpt4", "text-embedding-3-large", "GPT-5"}),
     Ids{"gpt-5", "o1", "o3-mini"}},
    {"OpenAiNothingUsable", AiProvider::OpenAi, 200, provider::openai_models({"whisper-1"}),
     std::unexpected(std::string("OpenAI returned no usable models for this key."))},
    {"GeminiUsableElements", AiProvider::Gemini, 200,
     provider::gemini_models({{"models/gemini-3-pro", Ids{"generateContent", "countTokens"}},
                              {"models/text-embedding-004", Ids{"embedContent"}},
                              {"models/empty-methods", Ids{}},
                              {"models/models/no-methods", std::nullopt},
                              {"models/", std::nullopt}}),
     Ids{"", "gemini-3-pro", "no-methods"}},
    {"GeminiWithoutModels", AiProvider::Gemini, 200, R"({"nextPageToken":"x"})",
     std::unexpected(std::string("Google Gemini returned no usable models for this key."))},
    {"GeminiModelsNotAnArray", AiProvider::Gemini, 200, R"({"models":{"name":"models/x"}})",
     std::unexpected(std::string("Google Gemini returned no usable models for this key."))},
    {"AnswerNotAnObject", AiProvider::Anthropic, 200, R"([{"id":"a"}])",
     std::unexpected(std::string("Anthropic returned no usable models for this key."))},
    {"WrongKey", AiProvider::Anthropic, 401,
     provider::anthropic_error_body("authentication_error", "invalid x-api-key"),
     std::unexpected(std::string("Could not list models: http status: 401"))},
    {"ServerError", AiProvider::Gemini, 500, "",
     std::unexpected(std::string("Could not list models: http status: 500"))},
};

INSTANTIATE_TEST_SUITE_P(Cases, ModelLists, ::testing::ValuesIn(LIST_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ModelList, AnswerThatIsNotJson) {
    // Whatever the reader refuses, a number beyond a double's range included.
    const std::string deep(100'000, '[');
    for (const std::string& answer : {std::string("<html>"), std::string(R"({"data":[{"id":"gpt-4o","n":-1e400}]})"),
                                      std::string("{\"data\":[{\"id\":\"gpt-4o\xff\"}]}"), deep}) {
        SCOPED_TRACE(answer.substr(0, 80));
        LoopbackHttpServer server([answer](const ReceivedRequest&) { return json_reply(200, answer); });
        auto listed = list_models(AiProvider::OpenAi, "sk-1", http::ApiEndpoints::all_at(server.base_url()));
        ASSERT_FALSE(listed);
        EXPECT_TRUE(listed.error().starts_with("Could not read the model list: ")) << listed.error();
    }
    // Nesting without end is read through and holds no model.
    LoopbackHttpServer nested([&deep](const ReceivedRequest&) {
        return json_reply(200, R"({"data":)" + deep + std::string(100'000, ']') + "}");
    });
    auto listed = list_models(AiProvider::OpenAi, "sk-1", http::ApiEndpoints::all_at(nested.base_url()));
    EXPECT_EQ(listed, std::unexpected(std::string("OpenAI returned no usable models for this key.")));
}

TEST(ModelList, EachProviderIsAskedAtItsPathWithItsKeyHeader) {
    struct Case {
        AiProvider provider;
        const char* target;
        const char* header;
        const char* value;
    };
    const Case cases[] = {
        {AiProvider::Anthropic, "/v1/models?limit=100", "x-api-key", "key-1"},
        {AiProvider::OpenAi, "/v1/models", "authorization", "Bearer key-1"},
        {AiProvider::Gemini, "/v1beta/models?pageSize=200", "x-goog-api-key", "key-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        LoopbackHttpServer server([](const ReceivedRequest&) { return json_reply(200, "{}"); });
        (void)list_models(c.provider, "key-1", http::ApiEndpoints::all_at(server.base_url()));
        const auto request = server.last_request();
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.target, c.target);
        EXPECT_EQ(request.header(c.header), c.value);
        if (c.provider == AiProvider::Anthropic) {
            EXPECT_EQ(request.header("anthropic-version"), "2023-06-01");
        }
    }
}

class ModelListKeys : public testing::KeyedStoreTest {};

TEST_F(ModelListKeys, NoKeyOrABlankKeyAsksNothing) {
    LoopbackHttpServer server(
        [](const ReceivedRequest&) { return json_reply(200, provider::openai_models({"gpt-5"})); });
    const auto endpoints = http::ApiEndpoints::all_at(server.base_url());
    EXPECT_EQ(zc_test::run_async(ai_models(AiProvider::Gemini, endpoints)),
              std::unexpected(std::string("No Google Gemini API key set. Add one in Settings (⌘,) → AI.")));
    store_key("ai.openai.api-key", " \t ");
    EXPECT_EQ(zc_test::run_async(ai_models(AiProvider::OpenAi, endpoints)),
              std::unexpected(std::string("No OpenAI API key set. Add one in Settings (⌘,) → AI.")));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ModelListKeys, StoredKeyIsSent) {
    LoopbackHttpServer server(
        [](const ReceivedRequest&) { return json_reply(200, provider::openai_models({"gpt-5"})); });
    store_key("ai.openai.api-key", "sk-stored");
    EXPECT_EQ(zc_test::run_async(ai_models(AiProvider::OpenAi, http::ApiEndpoints::all_at(server.base_url()))),
              Ids{"gpt-5"});
    EXPECT_EQ(server.last_request().header("authorization"), "Bearer sk-stored");
}

} // namespace
} // namespace zeradeza_client::ai
