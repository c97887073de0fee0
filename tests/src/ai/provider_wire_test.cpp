// The three providers' requests byte for byte, and the fields read from
// their streamed events.
#include "ai/provider_wire.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zeradeza_client::ai {
namespace {

const std::vector<AiTurn> TURNS = {{"user", "hi \"there\" é"}, {"assistant", "yo"}, {"user", "q"}};

std::string header(const ChatRequest& request, const std::string& name) {
    for (const auto& h : request.headers) {
        if (h.name == name) return h.value;
    }
    return "<absent>";
}

TEST(ChatRequest, AnthropicCarriesTheEffortEvenWhenEmpty) {
    const auto request = build_chat_request({AiProvider::Anthropic, "claude-opus-5", "", 1024}, "sk-ant-k", "P", TURNS);
    EXPECT_EQ(request.path, "/v1/messages");
    EXPECT_EQ(header(request, "x-api-key"), "sk-ant-k");
    EXPECT_EQ(header(request, "anthropic-version"), "2023-06-01");
    EXPECT_EQ(header(request, "content-type"), "application/json");
    EXPECT_EQ(header(request, "authorization"), "<absent>");
    EXPECT_EQ(request.body,
              R"({"max_tokens":1024,"messages":[{"content":"hi \"there\" é","role":"user"},)"
              R"({"content":"yo","role":"assistant"},{"content":"q","role":"user"}],"model":"claude-opus-5",)"
              R"("output_config":{"effort":""},"stream":true,)"
              R"("system":[{"cache_control":{"type":"ephemeral"},"text":"P","type":"text"}]})");
}

TEST(ChatRequest, OpenAiPutsThePromptFirstAndSendsNoEffort) {
    const auto request = build_chat_request({AiProvider::OpenAi, "gpt-5", "max", 300}, "sk-k", "P\nQ", TURNS);
    EXPECT_EQ(request.path, "/v1/chat/completions");
    EXPECT_EQ(header(request, "authorization"), "Bearer sk-k");
    EXPECT_EQ(header(request, "x-api-key"), "<absent>");
    EXPECT_EQ(
        request.body,
        R"({"max_completion_tokens":300,"messages":[{"content":"P\nQ","role":"system"},)"
        R"({"content":"hi \"there\" é","role":"user"},{"content":"yo","role":"assistant"},)"
        R"({"content":"q","role":"user"}],"model":"gpt-5","stream":true,"stream_options":{"include_usage":true}})");
}

TEST(ChatRequest, GeminiNamesTheModelInThePathAndTheAssistantModel) {
    const auto request = build_chat_request({AiProvider::Gemini, "gemini-3-pro", "high", 4096}, "AIza-k", "P", TURNS);
    EXPECT_EQ(request.path, "/v1beta/models/gemini-3-pro:streamGenerateContent?alt=sse");
    EXPECT_EQ(header(request, "x-goog-api-key"), "AIza-k");
    EXPECT_EQ(request.body,
              R"({"contents":[{"parts":[{"text":"hi \"there\" é"}],"role":"user"},)"
              R"({"parts":[{"text":"yo"}],"role":"model"},{"parts":[{"text":"q"}],"role":"user"}],)"
              R"("generationConfig":{"maxOutputTokens":4096},"systemInstruction":{"parts":[{"text":"P"}]}})");
}

TEST(ChatRequest, GeminiModelNameCannotChangeThePath) {
    const auto request = build_chat_request({AiProvider::Gemini, "a/../b c?key=x#", "", 1}, "AIza-k", "P", TURNS);
    EXPECT_EQ(request.path, "/v1beta/models/a%2F..%2Fb%20c%3Fkey%3Dx%23:streamGenerateContent?alt=sse");
}

struct EventCase {
    const char* name;
    AiProvider provider;
    std::vector<const char*> events;
    std::vector<std::optional<std::string>> pieces;
    StreamTally tally;
};

class StreamEvents : public ::testing::TestWithParam<EventCase> {};

TEST_P(StreamEvents, ReadsCountsStopReasonAndPieces) {
    const auto& c = GetParam();
    StreamTally tally;
    std::vector<std::optional<std::string>> pieces;
    for (const char* event : c.events)
        pieces.push_back(read_stream_event(c.provider, nlohmann::json::parse(event), tally));
    EXPECT_EQ(pieces, c.pieces);
    EXPECT_EQ(tally.input_tokens, c.tally.input_tokens);
    EXPECT_EQ(tally.output_tokens, c.tally.output_tokens);
    EXPECT_EQ(tally.stop_reason, c.tally.stop_reason);
}

const EventCase EVENT_CASES[] = {
    {"AnthropicAnswer",
     AiProvider::Anthropic,
     {R"({"type":"message_start","message":{"usage":{"input_tokens":25,"output_tokens":1}}})",
      R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})",
      R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"Hel"}})",
      R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":""}})",
      R"({"type":"content_block_delta","index":0,"delta":{"type":"thinking_delta","thinking":"hmm"}})",
      R"({"type":"message_delta","delta":{"stop_reason":"end_turn"},"usage":{"output_tokens":15}})",
      R"({"type":"message_stop"})"},
     {std::nullopt, std::nullopt, "Hel", "", std::nullopt, std::nullopt, std::nullopt},
     {25, 15, "end_turn"}},
    {"AnthropicStartWithoutUsageResetsInput",
     AiProvider::Anthropic,
     {R"({"type":"message_start","message":{"usage":{"input_tokens":25}}})", R"({"type":"message_start"})",
      R"({"type":"message_delta","delta":{"stop_reason":null},"usage":{"output_tokens":-3}})"},
     {std::nullopt, std::nullopt, std::nullopt},
     {0, 0, ""}},
    {"AnthropicCountKeepsLow32Bits",
     AiProvider::Anthropic,
     {R"({"type":"message_start","message":{"usage":{"input_tokens":4294967301}}})",
      R"({"type":"message_delta","usage":{"output_tokens":7.5}})"},
     {std::nullopt, std::nullopt},
     {5, 0, ""}},
    {"OpenAiUsageNullChangesNothingFinalUsageSetsBoth",
     AiProvider::OpenAi,
     {R"({"choices":[{"index":0,"delta":{"role":"assistant","content":""},"finish_reason":null}],"usage":null})",
      R"({"choices":[{"index":0,"delta":{"content":"SELECT"},"finish_reason":null}],"usage":null})",
      R"({"choices":[{"index":0,"delta":{},"finish_reason":"length"}],"usage":null})",
      R"({"choices":[],"usage":{"prompt_tokens":9,"completion_tokens":12,"total_tokens":21}})"},
     {std::nullopt, "SELECT", std::nullopt, std::nullopt},
     {9, 12, "length"}},
    {"OpenAiUsageResetsBeforeTaking",
     AiProvider::OpenAi,
     {R"({"choices":[],"usage":{"prompt_tokens":9,"completion_tokens":12}})",
      R"({"choices":[],"usage":{"prompt_tokens":3}})"},
     {std::nullopt, std::nullopt},
     {3, 0, ""}},
    {"GeminiJoinsPartsAndSkipsThoughts",
     AiProvider::Gemini,
     {R"({"candidates":[{"content":{"parts":[{"text":"plan","thought":true}],"role":"model"}}]})",
      R"({"candidates":[{"content":{"parts":[{"text":"A"},{"inlineData":{}},{"text":"B","thought":false}]}}],)"
      R"("usageMetadata":{"promptTokenCount":5,"candidatesTokenCount":1}})",
      R"({"candidates":[{"content":{"parts":[{"text":"C"}]},"finishReason":"MAX_TOKENS"}],)"
      R"("usageMetadata":{"promptTokenCount":5}})"},
     {std::nullopt, "AB", "C"},
     {5, 0, "MAX_TOKENS"}},
    {"StopReasonStaysUntilReplaced",
     AiProvider::Gemini,
     {R"({"candidates":[{"finishReason":"STOP"}]})", R"({"candidates":[{"content":{"parts":[{"text":"x"}]}}]})"},
     {std::nullopt, "x"},
     {0, 0, "STOP"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, StreamEvents, ::testing::ValuesIn(EVENT_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zeradeza_client::ai
