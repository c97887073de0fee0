// What the three AI providers and the Nimbrel service send, written the way
// the real services write it: Anthropic's named server-sent events, OpenAI's
// chat-completion chunks ending in "[DONE]", Gemini's SSE lines separated by
// CR LF pairs, their error bodies and their model lists. The loopback fakes
// of the tests and the fake server that the official client libraries read
// both build their replies here.
#pragma once

#include "zc_test/loopback_http.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zc_test::provider {

using nlohmann::json;

// One server-sent event "event: <type>\ndata: <json>\n\n".
std::string anthropic_event(const json& event);
std::string anthropic_message_start(std::uint64_t input_tokens, const std::string& model = "claude-opus-5");
// Opens the text block that the deltas after it add to.
std::string anthropic_text_block_start();
std::string anthropic_text_delta(const std::string& text);
std::string anthropic_message_delta(const std::string& stop_reason, std::uint64_t output_tokens);
// The events of a whole answer, from message_start to message_stop, a ping
// among them; each text its own delta.
std::vector<std::string> anthropic_answer(const std::vector<std::string>& texts, const std::string& stop_reason,
                                          std::uint64_t input_tokens, std::uint64_t output_tokens);
// The error event that Anthropic sends inside a stream.
std::string anthropic_stream_error(const std::string& type, const std::string& message);
// The body of an error status.
std::string anthropic_error_body(const std::string& type, const std::string& message);

// One chunk "data: <json>\n\n" of a chat completion.
std::string openai_chunk(const json& choices, const json& usage = nullptr, const std::string& model = "gpt-5");
std::string openai_text_chunk(const std::string& text);
std::string openai_finish_chunk(const std::string& finish_reason);
std::string openai_usage_chunk(std::uint64_t prompt_tokens, std::uint64_t completion_tokens);
inline const std::string OPENAI_DONE = "data: [DONE]\n\n";
// A whole answer: the role chunk, a chunk per text, the finish chunk, the
// usage chunk that include_usage asks for, and the end marker.
std::vector<std::string> openai_answer(const std::vector<std::string>& texts, const std::string& finish_reason,
                                       std::uint64_t prompt_tokens, std::uint64_t completion_tokens);
std::string openai_error_body(const std::string& type, const std::string& message);

// One event "data: <json>\r\n\r\n" of streamGenerateContent with alt=sse.
std::string gemini_event(const json& event);
// An event with one candidate of `parts`; usage and finish reason when given.
std::string gemini_parts_event(const json& parts, const std::string& finish_reason = "",
                               std::uint64_t prompt_tokens = 0, std::uint64_t candidates_tokens = 0);
std::vector<std::string> gemini_answer(const std::vector<std::string>& texts, const std::string& finish_reason,
                                       std::uint64_t prompt_tokens, std::uint64_t candidates_tokens);
std::string gemini_error_body(int code, const std::string& status, const std::string& message);

// Model lists.
std::string anthropic_models(const std::vector<std::string>& ids);
std::string openai_models(const std::vector<std::string>& ids);
// Each element a name and its generation methods (nothing: the member is left out).
using GeminiModel = std::pair<std::string, std::optional<std::vector<std::string>>>;
std::string gemini_models(const std::vector<GeminiModel>& models);

} // namespace zc_test::provider
