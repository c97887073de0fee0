// The assistant's commands through the command table: arguments decoded, the
// services found, results encoded, and the answer's events on the real event
// bus as the web interface's long-poll receives them.
#include "commands/types/ai_tables.hpp"
#include "http/api_endpoints.hpp"
#include "wire/decode.hpp"
#include "zc_test/command_caller.hpp"
#include "zc_test/keyed_store.hpp"
#include "zc_test/loopback_http.hpp"
#include "zc_test/msg_builder.hpp"
#include "zc_test/provider_streams.hpp"

#include <tirlo/event/event_bus.hpp>
#include <tirlo/runtime/race.hpp>

#include <gtest/gtest.h>
#include <msgpack.hpp>

namespace zeradeza_client::ai {
namespace {

namespace provider = zc_test::provider;
using zc_test::Bytes;
using zc_test::msg;

class AiCommands : public testing::KeyedStoreTest {
protected:
    AiCommands()
        : m_server([this](const zc_test::ReceivedRequest& request) {
              if (request.target == "/v1/chat/completions")
                  return zc_test::event_stream(provider::openai_answer({"SELECT", " 1"}, "stop", 7, 2));
              if (request.target == "/v1/models") return zc_test::json_reply(200, provider::openai_models({"gpt-5"}));
              return zc_test::json_reply(404, "{}");
          }) {
        tirlo::Container container;
        container.bind(meta_ptr());
        container.bind(std::make_shared<tirlo::event::EventBus>(m_bus));
        container.bind(std::make_shared<http::ApiEndpoints>(http::ApiEndpoints::all_at(m_server.base_url())));
        m_caller.emplace(std::make_shared<const tirlo::Container>(std::move(container)));
    }

    tirlo::CommandResult call(const std::string& name, const Bytes& body) { return m_caller->call(name, body); }
    template <class T> T call_as(const std::string& name, const Bytes& body) {
        return m_caller->call_as<T>(name, body);
    }

    // The bus's events as (name, payload as JSON-like text) until one named
    // `last` arrives, waiting at most 15 seconds in all.
    std::vector<std::pair<std::string, msgpack::object_handle>> events_until(const std::string& last) {
        std::vector<std::pair<std::string, msgpack::object_handle>> out;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        for (;;) {
            for (auto& event : m_bus.take()) {
                out.emplace_back(event.name, msgpack::unpack(reinterpret_cast<const char*>(event.payload.data()),
                                                             event.payload.size()));
                if (event.name == last) return out;
            }
            const auto left = deadline - std::chrono::steady_clock::now();
            if (left <= std::chrono::steady_clock::duration::zero()) {
                ADD_FAILURE() << "no " << last << " event within the bound";
                return out;
            }
            zc_test::run_async(tirlo::runtime::timeout(left, m_bus.wait_signal()));
        }
    }

    static Bytes ask_body(const char* text) {
        return msg()
            .arr(4)
            .str("answer-7")
            .str("Generate")
            .arr(1)
            .map(2)
            .str("role")
            .str("user")
            .str("text")
            .str(text)
            .map(1)
            .str("engine")
            .str("SQLite");
    }

    tirlo::event::EventBus m_bus;
    zc_test::LoopbackHttpServer m_server;
    std::optional<zc_test::CommandCaller> m_caller;
};

TEST_F(AiCommands, AskAnswersNilAtOnceAndTheAnswerArrivesAsEvents) {
    ASSERT_TRUE(call("set_ai_settings", msg()
                                            .arr(1)
                                            .arr(8)
                                            .str("OpenAi")
                                            .str("gpt-5")
                                            .str("high")
                                            .boolean(true)
                                            .boolean(true)
                                            .uint(1000)
                                            .boolean(false)
                                            .arr(0)));
    EXPECT_EQ(call_as<bool>("set_ai_key", msg().arr(2).str("OpenAi").str("  sk-test  ")), true);

    auto asked = call("ai_ask", ask_body("count rows"));
    ASSERT_TRUE(asked) << asked.error().display();
    EXPECT_EQ(*asked, Bytes{0xc0});

    const auto events = events_until("ai:done");
    ASSERT_EQ(events.size(), 3u);
    std::vector<std::string> seen;
    for (const auto& [name, payload] : events) {
        std::ostringstream text;
        text << payload.get();
        seen.push_back(name + " " + text.str());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{
                        R"(ai:delta {"id":"answer-7","text":"SELECT"})",
                        R"(ai:delta {"id":"answer-7","text":" 1"})",
                        R"(ai:done {"id":"answer-7","input_tokens":7,"output_tokens":2,"stop_reason":"stop"})",
                    }));

    // The prompt was built from the context and the user's read-only setting.
    const auto body = nlohmann::json::parse(m_server.last_request().body);
    EXPECT_EQ(m_server.last_request().header("authorization"), "Bearer sk-test");
    EXPECT_EQ(body.at("max_completion_tokens"), 1000);
    const std::string prompt = body.at("messages").at(0).at("content");
    EXPECT_NE(prompt.find("Engine: SQLite. Write SQL in that dialect.\nSQLite has neither"), std::string::npos);
    EXPECT_NE(prompt.find("This connection is READ-ONLY."), std::string::npos);
}

TEST_F(AiCommands, AFailedAnswerArrivesAsAnErrorEvent) {
    ASSERT_TRUE(call("set_ai_settings", msg()
                                            .arr(1)
                                            .arr(8)
                                            .str("Gemini")
                                            .str("unknown-model")
                                            .str("high")
                                            .boolean(false)
                                            .boolean(false)
                                            .uint(4096)
                                            .boolean(false)
                                            .arr(0)));
    store_key("ai.gemini.api-key", "AIza-test");
    ASSERT_TRUE(call("ai_ask", ask_body("hello")));
    const auto events = events_until("ai:error");
    ASSERT_EQ(events.size(), 1u);
    std::ostringstream text;
    text << events[0].second.get();
    EXPECT_EQ(text.str(), R"({"id":"answer-7","message":"Google Gemini does not know the model `unknown-model` (404). )"
                          R"(Pick another in Settings → AI."})");
}

TEST_F(AiCommands, AskWithoutAKeyFailsAndStartsNothing) {
    auto asked = call("ai_ask", ask_body("hello"));
    ASSERT_FALSE(asked);
    EXPECT_EQ(asked.error().display(), "command failed: No Anthropic API key set. Add one in Settings (⌘,) → AI.");
    EXPECT_TRUE(m_server.requests().empty());
    EXPECT_TRUE(m_bus.is_empty());
}

TEST_F(AiCommands, SettingsAndKeysThroughTheTable) {
    auto settings = call_as<AiSettings>("ai_settings", {});
    EXPECT_EQ(settings.model, "claude-opus-5");
    EXPECT_FALSE(settings.key_set);

    auto refused = call("set_ai_key", msg().arr(2).str("Anthropic").str("sk-proj-1"));
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().display().starts_with("command failed: That does not look like an Anthropic API key"));

    EXPECT_EQ(call_as<bool>("set_ai_key", msg().arr(2).str("Anthropic").str("sk-ant-1")), true);
    settings = call_as<AiSettings>("ai_settings", {});
    EXPECT_TRUE(settings.key_set);
    EXPECT_EQ(settings.keyed_providers, std::vector{AiProvider::Anthropic});
    EXPECT_EQ(call_as<bool>("set_ai_key", msg().arr(2).str("Anthropic").str(" ")), false);

    // An unknown provider fails in decoding, before the keychain is touched.
    auto unknown = call("set_ai_key", msg().arr(2).str("Mistral").str("k"));
    ASSERT_FALSE(unknown);
    EXPECT_TRUE(unknown.error().display().starts_with("failed to decode command arguments: "))
        << unknown.error().display();
}

TEST_F(AiCommands, ModelsWithTheStoredKey) {
    store_key("ai.openai.api-key", "sk-listed");
    EXPECT_EQ(call_as<std::vector<std::string>>("ai_models", msg().arr(1).str("OpenAi")),
              std::vector<std::string>{"gpt-5"});
}

} // namespace
} // namespace zeradeza_client::ai
