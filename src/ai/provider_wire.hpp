// The three providers' HTTP dialects: the authentication headers, the chat
// request (path and JSON body with its keys in byte order) and the reading of
// one streamed event object. They differ in every part, so each provider is
// spelled out on its own rather than behind one pretend-common shape.
#pragma once

#include "ai/ai_request.hpp"
#include "ai/ai_settings.hpp"
#include "http/http_client.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zeradeza_client::ai {

// What the chat request needs of the loaded settings.
struct ChatSettings {
    AiProvider provider = AiProvider::Anthropic;
    std::string model;
    std::string effort;
    std::uint32_t max_tokens = 0;
};

struct ChatRequest {
    // The path and query on the provider's API host.
    std::string path;
    std::vector<http::HttpHeader> headers;
    std::string body;
};

// The headers that carry the key (and the API version where one is named).
std::vector<http::HttpHeader> auth_headers(AiProvider provider, const std::string& key);

// The streamed chat request for `turns`, which are ready to send: roles are
// "user" or "assistant" and the mode's instruction is already in place.
ChatRequest build_chat_request(const ChatSettings& settings, const std::string& key, const std::string& system_prompt,
                               const std::vector<AiTurn>& turns);

// What the stream has told so far about one answer.
struct StreamTally {
    std::uint32_t input_tokens = 0;
    std::uint32_t output_tokens = 0;
    std::string stop_reason;
};

// Reads the provider's fields of one parsed event into `tally` and answers
// the text piece the event carries, if any.
std::optional<std::string> read_stream_event(AiProvider provider, const nlohmann::json& event, StreamTally& tally);

} // namespace zeradeza_client::ai
