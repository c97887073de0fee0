// Providers that echo the key they were sent, as real services do in their
// messages about a malformed or revoked key: inside the stream, in the body
// of an error status, in a reply that breaks inside a string holding the key,
// and in a model list. Driven through the command table with the key in the
// real Secret Service; every text the interface receives (event payloads,
// command results and errors) must be free of the key and of control
// characters, and still say what went wrong.
#include "commands/types/ai_tables.hpp"
#include "http/api_endpoints.hpp"
#include "zc_test/command_caller.hpp"
#include "zc_test/echo_checks.hpp"
#include "zc_test/keyed_store.hpp"
#include "zc_test/loopback_http.hpp"
#include "zc_test/msg_builder.hpp"
#include "zc_test/provider_streams.hpp"

#include <tirlo/event/event_bus.hpp>
#include <tirlo/runtime/race.hpp>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <msgpack.hpp>

#include <mutex>

namespace zeradeza_client::ai {
namespace {

namespace provider = zc_test::provider;
using zc_test::Bytes;
using zc_test::msg;
using zc_test::ReceivedRequest;
using zc_test::ScriptedReply;

enum class Place {
    // An error object inside the streamed answer.
    StreamError,
    // The body of an error status to the chat request.
    ChatErrorBody,
    // A streamed line that breaks inside a string holding the key.
    BrokenStreamLine,
    // Model ids holding the key, one with a control character.
    ListIds,
    // A model list that breaks inside a string holding the key.
    BrokenList,
    // The body of an error status to the list request.
    ListErrorBody,
};

struct Provider {
    AiProvider provider;
    const char* stored_name;
    const char* account;
    // Long enough that its mask shows its first four characters.
    std::string key;
    std::string mask;
    const char* display_name;
    const char* model;
};

const Provider PROVIDERS[] = {
    {AiProvider::Anthropic, "Anthropic", "ai.anthropic.api-key", "sk-ant-api03-Echo7Qv2Lm9Xw4Tz", "sk-a…", "Anthropic",
     "claude-opus-5"},
    {AiProvider::OpenAi, "OpenAi", "ai.openai.api-key", "sk-proj-Echo8Rb3Kp6Wn1Yd", "sk-p…", "OpenAI", "gpt-5"},
    {AiProvider::Gemini, "Gemini", "ai.gemini.api-key", "AIzaSyEcho5Hs2Jq9Vf4Lx", "AIza…", "Google Gemini",
     "gemini-3-pro"},
};

// The key as the provider received it, from the header that carries it.
std::string received_key(const Provider& p, const ReceivedRequest& request) {
    switch (p.provider) {
    case AiProvider::OpenAi: {
        const std::string value = request.header("authorization");
        return value.starts_with("Bearer ") ? value.substr(7) : value;
    }
    case AiProvider::Gemini:
        return request.header("x-goog-api-key");
    case AiProvider::Anthropic:
        break;
    }
    return request.header("x-api-key");
}

// The provider's own message about the key, a line feed and a bell in it.
std::string echo_message(const std::string& key) {
    return "invalid key " + key + "\n\a(request req_7)";
}

std::string stream_error_event(const Provider& p, const std::string& message) {
    switch (p.provider) {
    case AiProvider::OpenAi:
        return "data: " + provider::openai_error_body("invalid_request_error", message) + "\n\n";
    case AiProvider::Gemini:
        return provider::gemini_event(
            nlohmann::json::parse(provider::gemini_error_body(400, "INVALID_ARGUMENT", message)));
    case AiProvider::Anthropic:
        break;
    }
    return provider::anthropic_stream_error("authentication_error", message);
}

std::string error_body(const Provider& p, const std::string& message) {
    switch (p.provider) {
    case AiProvider::OpenAi:
        return provider::openai_error_body("invalid_request_error", message);
    case AiProvider::Gemini:
        return provider::gemini_error_body(401, "UNAUTHENTICATED", message);
    case AiProvider::Anthropic:
        break;
    }
    return provider::anthropic_error_body("authentication_error", message);
}

// A list whose one id holds the key followed by an unescaped control
// character, so the reader stops inside it; also where it stops.
std::pair<std::string, std::size_t> broken_list(const Provider& p, const std::string& key) {
    const std::string head =
        p.provider == AiProvider::Gemini ? R"({"models":[{"name":"models/)" : R"({"data":[{"id":")";
    return {head + key + "\x01" + R"("}]})", head.size() + key.size() + 1};
}

std::string model_list(const Provider& p, const std::string& key) {
    const std::vector<std::string> methods{"generateContent"};
    switch (p.provider) {
    case AiProvider::OpenAi:
        return provider::openai_models({"gpt-5", "gpt-" + key + "\tlatest"});
    case AiProvider::Gemini:
        return provider::gemini_models({{"models/gemini-3-pro", methods}, {"models/" + key + "\tlatest", methods}});
    case AiProvider::Anthropic:
        break;
    }
    return provider::anthropic_models({"claude-opus-5", key + "\tlatest"});
}

ScriptedReply reply_for(const Provider& p, Place place, const std::string& key) {
    switch (place) {
    case Place::StreamError:
        return zc_test::event_stream({stream_error_event(p, echo_message(key))});
    case Place::ChatErrorBody:
    case Place::ListErrorBody:
        return zc_test::json_reply(401, error_body(p, echo_message(key)));
    case Place::BrokenStreamLine:
        return zc_test::event_stream({"data: {\"error\":{\"message\":\"" + key + "\x01\"}}\n\n"});
    case Place::ListIds:
        return zc_test::json_reply(200, model_list(p, key));
    case Place::BrokenList:
        return zc_test::json_reply(200, broken_list(p, key).first);
    }
    return zc_test::json_reply(500, "");
}

// What the interface should receive, with the key's mask in its place.
std::vector<std::string> expected_texts(const Provider& p, Place place) {
    const std::string name = p.display_name;
    switch (place) {
    case Place::StreamError:
        return {"ai:error invalid key " + p.mask + " (request req_7)"};
    case Place::ChatErrorBody:
        return {"ai:error " + name + " rejected the API key (401). Check it in Settings → AI."};
    case Place::BrokenStreamLine:
        return {"ai:error " + name + " closed the stream without sending an answer."};
    case Place::ListIds: {
        const std::string echoed = (p.provider == AiProvider::OpenAi ? "gpt-" : "") + p.mask + " latest";
        std::vector<std::string> ids{p.model, echoed};
        std::ranges::sort(ids);
        return ids;
    }
    case Place::BrokenList:
        return {fmt::format("command failed: Could not read the model list: parse error at line 1, column {}: syntax "
                            "error while parsing value - invalid string: control character U+0001 (SOH) must be "
                            "escaped to \\u0001",
                            broken_list(p, p.key).second)};
    case Place::ListErrorBody:
        return {"command failed: Could not list models: http status: 401"};
    }
    return {};
}

bool is_chat(Place place) {
    return place == Place::StreamError || place == Place::ChatErrorBody || place == Place::BrokenStreamLine;
}

const char* place_name(Place place) {
    switch (place) {
    case Place::StreamError:
        return "StreamError";
    case Place::ChatErrorBody:
        return "ChatErrorBody";
    case Place::BrokenStreamLine:
        return "BrokenStreamLine";
    case Place::ListIds:
        return "ListIds";
    case Place::BrokenList:
        return "BrokenList";
    case Place::ListErrorBody:
        break;
    }
    return "ListErrorBody";
}

struct EchoCase {
    const Provider* provider;
    Place place;
};

std::vector<EchoCase> echo_cases() {
    std::vector<EchoCase> cases;
    for (const auto& p : PROVIDERS) {
        for (Place place : {Place::StreamError, Place::ChatErrorBody, Place::BrokenStreamLine, Place::ListIds,
                            Place::BrokenList, Place::ListErrorBody})
            cases.push_back({&p, place});
    }
    return cases;
}

class KeyEcho : public testing::KeyedStoreTest, public ::testing::WithParamInterface<EchoCase> {
protected:
    KeyEcho()
        : m_server([this](const ReceivedRequest& request) {
              const auto& c = GetParam();
              const std::string key = received_key(*c.provider, request);
              {
                  std::lock_guard lock(m_mutex);
                  m_received_key = key;
              }
              return reply_for(*c.provider, c.place, key);
          }) {
        tirlo::Container container;
        container.bind(meta_ptr());
        container.bind(std::make_shared<tirlo::event::EventBus>(m_bus));
        container.bind(std::make_shared<http::ApiEndpoints>(http::ApiEndpoints::all_at(m_server.base_url())));
        m_caller.emplace(std::make_shared<const tirlo::Container>(std::move(container)));
    }

    // The strings of the answer's events, each "name text", until the final one.
    std::vector<std::string> answer_texts() {
        std::vector<std::string> out;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        for (;;) {
            for (auto& event : m_bus.take()) {
                auto handle =
                    msgpack::unpack(reinterpret_cast<const char*>(event.payload.data()), event.payload.size());
                const auto fields = handle.get().as<std::map<std::string, msgpack::object>>();
                const char* field = event.name == "ai:delta" ? "text" : "message";
                if (auto text = fields.find(field); text != fields.end())
                    out.push_back(event.name + " " + text->second.as<std::string>());
                if (event.name == "ai:error" || event.name == "ai:done") return out;
            }
            const auto left = deadline - std::chrono::steady_clock::now();
            if (left <= std::chrono::steady_clock::duration::zero()) {
                ADD_FAILURE() << "the answer did not end within the bound";
                return out;
            }
            zc_test::run_async(tirlo::runtime::timeout(left, m_bus.wait_signal()));
        }
    }

    std::vector<std::string> ask(const Provider& p) {
        auto set = m_caller->call("set_ai_settings", msg()
                                                         .arr(1)
                                                         .arr(8)
                                                         .str(p.stored_name)
                                                         .str(p.model)
                                                         .str("high")
                                                         .boolean(false)
                                                         .boolean(false)
                                                         .uint(4096)
                                                         .boolean(false)
                                                         .arr(0));
        EXPECT_TRUE(set) << set.error().display();
        auto asked = m_caller->call("ai_ask", msg()
                                                  .arr(4)
                                                  .str("answer-1")
                                                  .str("Ask")
                                                  .arr(1)
                                                  .map(2)
                                                  .str("role")
                                                  .str("user")
                                                  .str("text")
                                                  .str("How many orders?")
                                                  .map(1)
                                                  .str("engine")
                                                  .str("SQLite"));
        EXPECT_TRUE(asked) << asked.error().display();
        return answer_texts();
    }

    std::vector<std::string> list(const Provider& p) {
        auto listed = m_caller->call("ai_models", msg().arr(1).str(p.stored_name));
        if (!listed) return {listed.error().display()};
        wire::Reader reader(*listed);
        auto ids = wire::Decode<std::vector<std::string>>::read(reader);
        EXPECT_TRUE(ids) << ids.error();
        return ids ? *ids : std::vector<std::string>{};
    }

    std::string received() {
        std::lock_guard lock(m_mutex);
        return m_received_key;
    }

    tirlo::event::EventBus m_bus;
    std::mutex m_mutex;
    // Guarded by m_mutex: the key of the last request as its header carried it.
    std::string m_received_key;
    zc_test::LoopbackHttpServer m_server;
    std::optional<zc_test::CommandCaller> m_caller;
};

TEST_P(KeyEcho, NoTextTheInterfaceReceivesHoldsTheKeyOrAControlCharacter) {
    const auto& c = GetParam();
    const Provider& p = *c.provider;
    store_key(p.account, p.key);

    const std::vector<std::string> texts = is_chat(c.place) ? ask(p) : list(p);

    // The key went out unchanged, in the header that carries it.
    EXPECT_EQ(received(), p.key);
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(zc_test::holds_secret_bytes(text, p.key));
        EXPECT_FALSE(zc_test::holds_control_character(text));
    }
    EXPECT_EQ(texts, expected_texts(p, c.place));
}

INSTANTIATE_TEST_SUITE_P(ProviderAndPlace, KeyEcho, ::testing::ValuesIn(echo_cases()), [](const auto& info) {
    return std::string(info.param.provider->stored_name) + "_" + place_name(info.param.place);
});

} // namespace
} // namespace zeradeza_client::ai
