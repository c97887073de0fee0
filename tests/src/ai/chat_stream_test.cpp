// The streamed answer against loopback servers that speak each provider's
// real streaming format: pieces, counts and stop reasons, every failure text,
// broken and stalled streams, and the turns as they are sent.
#include "ai/chat_stream.hpp"
#include "zc_test/loopback_http.hpp"
#include "zc_test/provider_streams.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace zeradeza_client::ai {
namespace {

namespace provider = zc_test::provider;
using zc_test::event_stream;
using zc_test::json_reply;
using zc_test::LoopbackHttpServer;
using zc_test::ReceivedRequest;
using zc_test::ScriptedReply;

// Every event an answer emitted, in order, as "delta:<text>", "done:<in>/<out>/<reason>" or "error:<message>".
class Recorder {
public:
    AnswerEvents events() {
        AnswerEvents events;
        events.delta = [this](const AiDeltaEvent& e) { push(e.id, "delta:" + e.text); };
        events.done = [this](const AiDoneEvent& e) {
            push(e.id, "done:" + std::to_string(e.input_tokens) + "/" + std::to_string(e.output_tokens) + "/" +
                           e.stop_reason);
        };
        events.error = [this](const AiErrorEvent& e) { push(e.id, "error:" + e.message); };
        return events;
    }

    std::vector<std::string> seen() const {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }

    bool wait_for(std::size_t count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(15), [&] { return m_seen.size() >= count; });
    }

private:
    void push(const std::string& id, std::string what) {
        {
            std::lock_guard lock(m_mutex);
            EXPECT_EQ(id, "answer-1");
            m_seen.push_back(std::move(what));
        }
        m_changed.notify_all();
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_seen;
};

ChatJob job_for(AiProvider provider, std::vector<AiTurn> history = {{"user", "How many orders?"}}) {
    ChatJob job;
    job.id = "answer-1";
    job.key = provider == AiProvider::Anthropic ? "sk-ant-test"
              : provider == AiProvider::OpenAi  ? "sk-test"
                                                : "AIza-test";
    job.settings.provider = provider;
    job.settings.model = provider == AiProvider::Anthropic ? "claude-opus-5"
                         : provider == AiProvider::OpenAi  ? "gpt-5"
                                                           : "gemini-3-pro";
    job.settings.effort = "high";
    job.settings.max_tokens = 4096;
    job.system_prompt = "You are a test.";
    job.mode = AiMode::Ask;
    job.history = std::move(history);
    return job;
}

ChatTransport transport_to(const LoopbackHttpServer& server, std::chrono::seconds idle = STREAM_IDLE_TIMEOUT) {
    return ChatTransport{http::ApiEndpoints::all_at(server.base_url()), idle};
}

// Runs the answer as its task does: a failure becomes the error event.
std::vector<std::string> answer(AiProvider which, const LoopbackHttpServer& server, ChatJob job = {}) {
    if (job.id.empty()) job = job_for(which);
    Recorder recorder;
    ai_request_task(recorder.events(), job, transport_to(server));
    return recorder.seen();
}

using Events = std::vector<std::string>;

struct AnswerCase {
    const char* name;
    AiProvider provider;
    std::vector<std::string> chunks;
    const char* path;
    const char* key_header;
    const char* key_value;
    Events expected;
};

class ProviderAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(ProviderAnswers, StreamPiecesThenDoneWithCountsAndStopReason) {
    const auto& c = GetParam();
    LoopbackHttpServer server([&](const ReceivedRequest&) { return event_stream(c.chunks); });
    EXPECT_EQ(answer(c.provider, server), c.expected);

    const auto request = server.last_request();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, c.path);
    EXPECT_EQ(request.header(c.key_header), c.key_value);
    EXPECT_EQ(request.header("content-type"), "application/json");
    // The mode's instruction rides on the question.
    EXPECT_NE(request.body.find("How many orders?\\n\\n[Answer the question."), std::string::npos) << request.body;
}

const AnswerCase ANSWER_CASES[] = {
    {"Anthropic", AiProvider::Anthropic, provider::anthropic_answer({"SELECT", " COUNT(*)", ""}, "end_turn", 25, 15),
     "/v1/messages", "x-api-key", "sk-ant-test",
     Events{"delta:SELECT", "delta: COUNT(*)", "delta:", "done:25/15/end_turn"}},
    {"OpenAi", AiProvider::OpenAi, provider::openai_answer({"SELECT", "", " 1"}, "stop", 9, 12), "/v1/chat/completions",
     "authorization", "Bearer sk-test", Events{"delta:SELECT", "delta: 1", "done:9/12/stop"}},
    {"Gemini", AiProvider::Gemini, provider::gemini_answer({"SELECT", " 1"}, "STOP", 5, 2),
     "/v1beta/models/gemini-3-pro:streamGenerateContent?alt=sse", "x-goog-api-key", "AIza-test",
     Events{"delta:SELECT", "delta: 1", "done:5/2/STOP"}},
    {"AnthropicMaxTokensIsANormalEnd", AiProvider::Anthropic, provider::anthropic_answer({"cut"}, "max_tokens", 3, 4),
     "/v1/messages", "x-api-key", "sk-ant-test", Events{"delta:cut", "done:3/4/max_tokens"}},
    {"OnlyTheEndMarker",
     AiProvider::OpenAi,
     {provider::OPENAI_DONE},
     "/v1/chat/completions",
     "authorization",
     "Bearer sk-test",
     Events{"done:0/0/"}},
    // Lines other than "data: " lines, and data that is not JSON (a number
    // beyond a double's range), are passed over.
    {"OtherLinesIgnored",
     AiProvider::OpenAi,
     {": keep-alive\n\n", "event: whatever\n", "data:{\"choices\":[{\"delta\":{\"content\":\"no\"}}]}\n\n",
      "data: not json\n\n", "data: {\"choices\":[{\"delta\":{\"content\":\"lost\"}}],\"n\":1e999}\n\n",
      provider::openai_text_chunk("yes"), provider::OPENAI_DONE},
     "/v1/chat/completions",
     "authorization",
     "Bearer sk-test",
     Events{"delta:yes", "done:0/0/"}},
    // A line split across chunks is read whole.
    {"LineSplitAcrossChunks",
     AiProvider::Gemini,
     {"data: {\"candidates\":[{\"content\":{\"parts\":[{\"te", "xt\":\"joined\"}]},\"finishReason\":\"STOP\"}]}",
      "\r\n\r\n"},
     "/v1beta/models/gemini-3-pro:streamGenerateContent?alt=sse",
     "x-goog-api-key",
     "AIza-test",
     Events{"delta:joined", "done:0/0/STOP"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ProviderAnswers, ::testing::ValuesIn(ANSWER_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

struct StatusCase {
    AiProvider provider;
    int status;
    std::string body;
    std::string message;
};

TEST(ChatFailures, ErrorStatusesHaveTheirOwnTexts) {
    const StatusCase cases[] = {
        {AiProvider::Anthropic, 401, provider::anthropic_error_body("authentication_error", "invalid x-api-key"),
         "Anthropic rejected the API key (401). Check it in Settings → AI."},
        {AiProvider::OpenAi, 403, provider::openai_error_body("invalid_request_error", "forbidden"),
         "OpenAI rejected the API key (403). Check it in Settings → AI."},
        {AiProvider::Gemini, 404, provider::gemini_error_body(404, "NOT_FOUND", "models/x is not found"),
         "Google Gemini does not know the model `gemini-3-pro` (404). Pick another in Settings → AI."},
        {AiProvider::Anthropic, 429, provider::anthropic_error_body("rate_limit_error", "slow down"),
         "Rate limited by Anthropic (429). Wait a moment and try again."},
        {AiProvider::OpenAi, 500, provider::openai_error_body("server_error", "boom"),
         "OpenAI is unavailable right now (500). Try again shortly."},
        {AiProvider::Gemini, 503, provider::gemini_error_body(503, "UNAVAILABLE", "overloaded"),
         "Google Gemini is unavailable right now (503). Try again shortly."},
        {AiProvider::Anthropic, 529, provider::anthropic_error_body("overloaded_error", "Overloaded"),
         "Anthropic is unavailable right now (529). Try again shortly."},
        {AiProvider::OpenAi, 418, "", "OpenAI returned HTTP 418."},
        {AiProvider::Gemini, 400, provider::gemini_error_body(400, "INVALID_ARGUMENT", "bad"),
         "Google Gemini returned HTTP 400."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        LoopbackHttpServer server([&](const ReceivedRequest&) { return json_reply(c.status, c.body); });
        EXPECT_EQ(answer(c.provider, server), Events{"error:" + c.message});
    }
}

TEST(ChatFailures, AnErrorInsideTheStreamEndsTheAnswerWithItsMessage) {
    LoopbackHttpServer anthropic([](const ReceivedRequest&) {
        return event_stream({provider::anthropic_message_start(10), provider::anthropic_text_block_start(),
                             provider::anthropic_text_delta("partial"),
                             provider::anthropic_stream_error("overloaded_error", "Overloaded"),
                             provider::anthropic_text_delta("never read")});
    });
    EXPECT_EQ(answer(AiProvider::Anthropic, anthropic), (Events{"delta:partial", "error:Overloaded"}));

    LoopbackHttpServer openai([](const ReceivedRequest&) {
        return event_stream({provider::openai_text_chunk("x"),
                             "data: " + provider::openai_error_body("server_error", "The server had an error") + "\n\n",
                             provider::OPENAI_DONE});
    });
    EXPECT_EQ(answer(AiProvider::OpenAi, openai), (Events{"delta:x", "error:The server had an error"}));
}

TEST(ChatFailures, RefusalStopReasonsFailAfterThePiecesAlreadySent) {
    const std::pair<AiProvider, std::vector<std::string>> cases[] = {
        {AiProvider::OpenAi, provider::openai_answer({"I can"}, "content_filter", 1, 1)},
        {AiProvider::Anthropic, provider::anthropic_answer({"I can"}, "refusal", 1, 1)},
        {AiProvider::Gemini, provider::gemini_answer({"I can"}, "SAFETY", 1, 1)},
        {AiProvider::Gemini, provider::gemini_answer({"I can"}, "PROHIBITED_CONTENT", 1, 1)},
    };
    const char* expected[] = {"error:OpenAI declined to answer that (content_filter).",
                              "error:Anthropic declined to answer that (refusal).",
                              "error:Google Gemini declined to answer that (SAFETY).",
                              "error:Google Gemini declined to answer that (PROHIBITED_CONTENT)."};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(expected[i]);
        LoopbackHttpServer server([&](const ReceivedRequest&) { return event_stream(cases[i].second); });
        EXPECT_EQ(answer(cases[i].first, server), (Events{"delta:I can", expected[i]}));
    }
}

TEST(ChatFailures, AStreamWithoutAnythingUsableSaysSo) {
    LoopbackHttpServer server([](const ReceivedRequest&) {
        return event_stream({"event: ping\n", ": comment\n\n", "data:{\"candidates\":[]}\r\n\r\n"});
    });
    EXPECT_EQ(answer(AiProvider::Gemini, server),
              Events{"error:Google Gemini closed the stream without sending an answer."});
}

TEST(ChatFailures, ADroppedConnectionMidStream) {
    LoopbackHttpServer server([](const ReceivedRequest&) {
        auto reply = event_stream({provider::openai_text_chunk("half")});
        reply.ending = ScriptedReply::Ending::Drop;
        return reply;
    });
    const auto seen = answer(AiProvider::OpenAi, server);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "delta:half");
    EXPECT_TRUE(seen[1].starts_with("error:Connection to OpenAI dropped: ")) << seen[1];
}

TEST(ChatFailures, InvalidUtf8InTheStream) {
    LoopbackHttpServer server([](const ReceivedRequest&) {
        return event_stream({provider::anthropic_text_delta("ok"), "data: {\"type\":\"x\",\"t\":\"\xff\"}\n\n",
                             provider::anthropic_message_delta("end_turn", 1)});
    });
    EXPECT_EQ(answer(AiProvider::Anthropic, server),
              (Events{"delta:ok", "error:Connection to Anthropic dropped: stream did not contain valid UTF-8"}));
}

TEST(ChatFailures, AStalledStreamEndsAfterTheIdleTimeout) {
    LoopbackHttpServer server([](const ReceivedRequest&) {
        auto reply = event_stream({provider::anthropic_text_delta("thinking")});
        reply.ending = ScriptedReply::Ending::Stall;
        return reply;
    });
    Recorder recorder;
    ai_request_task(recorder.events(), job_for(AiProvider::Anthropic), transport_to(server, std::chrono::seconds(2)));
    EXPECT_EQ(recorder.seen(),
              (Events{"delta:thinking", "error:Connection to Anthropic dropped: nothing arrived for 2 seconds"}));
}

TEST(ChatFailures, NoServerListening) {
    const std::string closed_url = "http://127.0.0.1:" + std::to_string(zc_test::closed_loopback_port());
    Recorder recorder;
    ai_request_task(recorder.events(), job_for(AiProvider::OpenAi),
                    ChatTransport{http::ApiEndpoints::all_at(closed_url), STREAM_IDLE_TIMEOUT});
    const auto seen = recorder.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].starts_with("error:Could not reach OpenAI: ")) << seen[0];
}

TEST(ChatFailures, AKeyWithALineBreakNeverReachesTheWire) {
    LoopbackHttpServer server([](const ReceivedRequest&) { return json_reply(200, "{}"); });
    ChatJob job = job_for(AiProvider::OpenAi);
    job.key = "sk-test\r\nx-injected: 1";
    const auto seen = answer(AiProvider::OpenAi, server, job);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].starts_with("error:Could not reach OpenAI: ")) << seen[0];
    EXPECT_TRUE(server.requests().empty());
}

TEST(ChatFailures, BlankHistoryAsksNothing) {
    LoopbackHttpServer server([](const ReceivedRequest&) { return json_reply(200, "{}"); });
    EXPECT_EQ(
        answer(AiProvider::Anthropic, server, job_for(AiProvider::Anthropic, {{"user", "  \n"}, {"assistant", ""}})),
        Events{"error:Nothing to ask."});
    EXPECT_TRUE(server.requests().empty());
}

TEST(ChatStream, EachPieceIsPassedOnBeforeTheStreamEnds) {
    auto gate = std::make_shared<zc_test::Gate>();
    LoopbackHttpServer server([&](const ReceivedRequest&) {
        auto reply = event_stream(provider::anthropic_answer({"first", "second"}, "end_turn", 1, 2));
        // Everything after the first text waits until the test has seen it.
        reply.steps[4].wait_before = gate;
        return reply;
    });
    Recorder recorder;
    std::thread task([&] { ai_request_task(recorder.events(), job_for(AiProvider::Anthropic), transport_to(server)); });
    const bool first_arrived = recorder.wait_for(1);
    gate->open();
    task.join();
    ASSERT_TRUE(first_arrived);
    EXPECT_EQ(recorder.seen(), (Events{"delta:first", "delta:second", "done:1/2/end_turn"}));
}

TEST(PrepareTurns, DropsBlankTurnsNarrowsRolesAndInstructsTheLastQuestion) {
    auto turns =
        prepare_turns({{"system", "a"}, {"User", "b"}, {"assistant", "  "}, {"assistant", " c "}}, AiMode::Generate);
    ASSERT_TRUE(turns);
    // The last turn is the assistant's: no instruction.
    EXPECT_EQ(*turns, (std::vector<AiTurn>{{"user", "a"}, {"user", "b"}, {"assistant", " c "}}));

    turns = prepare_turns({{"assistant", "hello"}, {"user", " q "}}, AiMode::Migrate);
    ASSERT_TRUE(turns);
    EXPECT_EQ(turns->back().text, " q \n\n[" + std::string(mode_instruction(AiMode::Migrate)) + "]");
    EXPECT_TRUE(mode_instruction(AiMode::Migrate).starts_with("The user wants schema-change DDL."));

    EXPECT_EQ(prepare_turns({}, AiMode::Ask), std::unexpected(std::string("Nothing to ask.")));
}

TEST(ChatStream, TheSentTurnsAreWhatTheProviderReceives) {
    LoopbackHttpServer server(
        [](const ReceivedRequest&) { return event_stream(provider::openai_answer({"ok"}, "stop", 1, 1)); });
    answer(AiProvider::OpenAi, server,
           job_for(AiProvider::OpenAi, {{"user", "q1"}, {"assistant", "a1"}, {"tool", "  "}, {"user", "q2"}}));
    const auto body = nlohmann::json::parse(server.last_request().body);
    const auto& messages = body.at("messages");
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0], (nlohmann::json{{"content", "You are a test."}, {"role", "system"}}));
    EXPECT_EQ(messages[1], (nlohmann::json{{"content", "q1"}, {"role", "user"}}));
    EXPECT_EQ(messages[2], (nlohmann::json{{"content", "a1"}, {"role", "assistant"}}));
    EXPECT_EQ(messages[3].at("content"), "q2\n\n[" + std::string(mode_instruction(AiMode::Ask)) + "]");
}

} // namespace
} // namespace zeradeza_client::ai
