// The streamed answer to one question: `ai_ask` checks the key and builds the
// prompt, then one task on the blocking pool sends the provider's streamed
// request, passes each piece of text on the moment its line is read, and ends
// with exactly one done or error event. Nothing stops a running answer; the
// task lives until the provider ends the stream or the connection fails.
#pragma once

#include "ai/ai_request.hpp"
#include "ai/ai_settings.hpp"
#include "http/api_endpoints.hpp"
#include "store/meta_store.hpp"

#include <asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::ai {

// One piece of an answer ("ai:delta").
struct AiDeltaEvent {
    std::string id;
    std::string text;
};

// The normal end of an answer ("ai:done").
struct AiDoneEvent {
    std::string id;
    std::uint32_t input_tokens = 0;
    std::uint32_t output_tokens = 0;
    // Empty when the provider sent none.
    std::string stop_reason;
};

// The failed end of an answer ("ai:error").
struct AiErrorEvent {
    std::string id;
    std::string message;
};

// Where an answer's events go; the command layer puts them on the event bus.
// Each is called on the answer's own thread, pieces in stream order.
struct AnswerEvents {
    std::function<void(const AiDeltaEvent&)> delta;
    std::function<void(const AiDoneEvent&)> done;
    std::function<void(const AiErrorEvent&)> error;
};

// How long a stream may stay silent before it counts as dropped. Thinking
// models can be quiet for minutes, so the bound is generous; it exists so
// that a dead peer does not hold a thread for ever.
inline constexpr std::chrono::seconds STREAM_IDLE_TIMEOUT{300};

// Where and how the request goes.
struct ChatTransport {
    http::ApiEndpoints endpoints;
    std::chrono::seconds idle_timeout = STREAM_IDLE_TIMEOUT;
};

// Everything one answer needs, owned by its task.
struct ChatJob {
    std::string id;
    // As stored in the keychain.
    std::string key;
    AiSettings settings;
    std::string system_prompt;
    AiMode mode = AiMode::Ask;
    std::vector<AiTurn> history;
};

// The instruction appended to the last question in `mode`.
std::string_view mode_instruction(AiMode mode);

// The turns as they are sent: blank ones dropped, roles narrowed to "user"
// and "assistant", the mode's instruction added to a last user turn.
// "Nothing to ask." when no turn is left.
[[nodiscard]] std::expected<std::vector<AiTurn>, std::string> prepare_turns(const std::vector<AiTurn>& history,
                                                                            AiMode mode);

// Sends the request and reads the stream, emitting a delta per piece and
// finally done; answers the failure text instead of emitting error.
[[nodiscard]] std::expected<void, std::string> ai_chat_stream(const AnswerEvents& events, const ChatJob& job,
                                                              const ChatTransport& transport);

// ai_chat_stream, its failure turned into the error event. Never throws.
void ai_request_task(const AnswerEvents& events, const ChatJob& job, const ChatTransport& transport);

// Loads the settings, reads the active provider's key and builds the prompt,
// then starts the answer's task on the blocking pool and returns without
// waiting for it. Fails, starting nothing, when the settings or the keychain
// cannot be read or no key is stored.
asio::awaitable<std::expected<void, std::string>> ai_ask(store::MetaStore& store, AnswerEvents events,
                                                         ChatTransport transport, std::string id, AiMode mode,
                                                         std::vector<AiTurn> history, AiContext context);

} // namespace zeradeza_client::ai
