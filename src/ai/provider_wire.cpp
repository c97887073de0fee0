/*
 * Turns a conversation into the streamed chat request of one provider, and turns each event of the
 * reply into a piece of answer text plus running totals. One switch on the provider picks path,
 * headers and body, another picks the event reader, so both sides of an exchange need the same
 * provider value. The readers find their fields through small helpers that hand a null pointer on
 * when something is absent or of another type, so an unexpected event yields no text rather than
 * an exception. The caller owns the tally and keeps it for the whole answer, since its fields can
 * arrive in different events.
 */
#include "ai/provider_wire.hpp"

#include "http/json_body.hpp"
#include "support/percent_encoding.hpp"

#include <string_view>

namespace zeradeza_client::ai {
namespace {

using nlohmann::json;

constexpr const char* ANTHROPIC_VERSION = "2023-06-01";

// The member `key` of `value` when `value` is an object that has it.
const json* member(const json* value, const char* key) {
    // Null in gives null out, so lookups can be nested without a check between them.
    if (value == nullptr || !value->is_object()) return nullptr;
    auto found = value->find(key);
    return found == value->end() ? nullptr : &*found;
}

// The fold runs left to right, one lookup per key, and stays null after the first miss: for
// "message", "usage", "input_tokens" an event without "usage" gives null at the second step and
// the third passes it on.
template <class... Keys> const json* path(const json& value, Keys... keys) {
    const json* at = &value;
    ((at = member(at, keys)), ...);
    return at;
}

const json* first_element(const json* value) {
    // The emptiness test must come before front(), which is undefined on an empty array.
    if (value == nullptr || !value->is_array() || value->empty()) return nullptr;
    return &value->front();
}

// The pointer leads into the event's own storage and is valid only as long as the event; callers
// copy the string out.
const std::string* text_at(const json* value) {
    return value != nullptr && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

// A count is taken only from a non-negative JSON integer; a number too large
// for 32 bits keeps its low 32 bits.
void take_count(const json* value, std::uint32_t& count) {
    // A missing field leaves the count as it was, so callers that want zero in that case reset it
    // first.
    if (value == nullptr) return;
    // Unsigned is tested first because is_number_integer() is also true for unsigned values, and
    // one above the signed 64-bit range would then read as negative and be dropped. For the
    // narrowing, 4294967301 is stored as 5.
    if (value->is_number_unsigned()) {
        count = static_cast<std::uint32_t>(value->get<std::uint64_t>());
    } else if (value->is_number_integer() && value->get<std::int64_t>() >= 0) {
        count = static_cast<std::uint32_t>(value->get<std::int64_t>());
    }
}

void take_stop_reason(const json* value, StreamTally& tally) {
    // A null or absent reason keeps the stored one, so a later event without a reason does not
    // erase it.
    if (const auto* reason = text_at(value)) tally.stop_reason = *reason;
}

json anthropic_body(const ChatSettings& settings, const std::string& prompt, const std::vector<AiTurn>& turns) {
    // Started as an array so that an empty list of turns is sent as [] and not as null.
    json messages = json::array();
    for (const auto& turn : turns)
        messages.push_back({{"content", turn.text}, {"role", turn.role}});
    // The prompt is sent as a text block rather than a plain string because cache_control attaches
    // to a block; it marks the prompt as reusable by later requests.
    json system = json::array();
    system.push_back({{"cache_control", {{"type", "ephemeral"}}}, {"text", prompt}, {"type", "text"}});
    return {{"max_tokens", settings.max_tokens},
            {"messages", std::move(messages)},
            {"model", settings.model},
            {"output_config", {{"effort", settings.effort}}},
            {"stream", true},
            {"system", std::move(system)}};
}

// This dialect has no separate system field here: the prompt travels as the first message, ahead
// of the turns. The effort setting is not sent.
json openai_body(const ChatSettings& settings, const std::string& prompt, const std::vector<AiTurn>& turns) {
    json messages = json::array();
    messages.push_back({{"content", prompt}, {"role", "system"}});
    for (const auto& turn : turns)
        messages.push_back({{"content", turn.text}, {"role", turn.role}});
    // Without include_usage the stream carries no token counts, and read_openai would leave the
    // tally at zero.
    return {{"max_completion_tokens", settings.max_tokens},
            {"messages", std::move(messages)},
            {"model", settings.model},
            {"stream", true},
            {"stream_options", {{"include_usage", true}}}};
}

// Neither the model nor a stream flag appears in this body, because build_chat_request puts both
// into the path. The role "assistant" is renamed to "model", and any other role is sent as "user".
json gemini_body(const ChatSettings& settings, const std::string& prompt, const std::vector<AiTurn>& turns) {
    json contents = json::array();
    for (const auto& turn : turns) {
        json parts = json::array();
        parts.push_back({{"text", turn.text}});
        contents.push_back({{"parts", std::move(parts)}, {"role", turn.role == "assistant" ? "model" : "user"}});
    }
    json system_parts = json::array();
    system_parts.push_back({{"text", prompt}});
    return {{"contents", std::move(contents)},
            {"generationConfig", {{"maxOutputTokens", settings.max_tokens}}},
            {"systemInstruction", {{"parts", std::move(system_parts)}}}};
}

std::optional<std::string> read_anthropic(const json& event, StreamTally& tally) {
    const auto* type = text_at(member(&event, "type"));
    if (type == nullptr) return std::nullopt;
    if (*type == "message_start") {
        // Cleared first, so a start event without a usable count reads as 0 and not as an earlier
        // figure.
        tally.input_tokens = 0;
        take_count(path(event, "message", "usage", "input_tokens"), tally.input_tokens);
    } else if (*type == "message_delta") {
        // The count in this event is a running total, so it replaces the stored value instead of
        // being added to it.
        take_count(path(event, "usage", "output_tokens"), tally.output_tokens);
        take_stop_reason(path(event, "delta", "stop_reason"), tally);
    } else if (*type == "content_block_delta") {
        const auto* delta_type = text_at(path(event, "delta", "type"));
        const auto* text = text_at(path(event, "delta", "text"));
        // An empty text delta is still a piece of the answer.
        if (delta_type != nullptr && *delta_type == "text_delta" && text != nullptr) return *text;
    }
    return std::nullopt;
}

std::optional<std::string> read_openai(const json& event, StreamTally& tally) {
    // With include_usage the chunks before the last carry a null usage; skipping null keeps them
    // from resetting the counts.
    if (const auto* usage = member(&event, "usage"); usage != nullptr && !usage->is_null()) {
        tally.input_tokens = 0;
        tally.output_tokens = 0;
        take_count(member(usage, "prompt_tokens"), tally.input_tokens);
        take_count(member(usage, "completion_tokens"), tally.output_tokens);
    }
    // The chunk that brings the usage has an empty choices list. The choice is then null, the
    // lookups below all give null, and the event yields no text.
    const json* choice = first_element(member(&event, "choices"));
    take_stop_reason(member(choice, "finish_reason"), tally);
    const auto* content = text_at(member(member(choice, "delta"), "content"));
    if (content != nullptr && !content->empty()) return *content;
    return std::nullopt;
}

std::optional<std::string> read_gemini(const json& event, StreamTally& tally) {
    // Each usage object replaces both counts, so a field it lacks becomes 0: a promptTokenCount of
    // 12 alone gives 12 and 0.
    if (const auto* usage = member(&event, "usageMetadata"); usage != nullptr && !usage->is_null()) {
        tally.input_tokens = 0;
        tally.output_tokens = 0;
        take_count(member(usage, "promptTokenCount"), tally.input_tokens);
        take_count(member(usage, "candidatesTokenCount"), tally.output_tokens);
    }
    const json* candidate = first_element(member(&event, "candidates"));
    // Taken before the parts are checked, because a closing event may carry a finish reason and no
    // text.
    take_stop_reason(member(candidate, "finishReason"), tally);
    const json* parts = member(member(candidate, "content"), "parts");
    if (parts == nullptr || !parts->is_array()) return std::nullopt;
    // One event may hold several parts. A thought "a" followed by the texts "b" and "c" gives
    // "bc".
    std::string joined;
    for (const auto& part : *parts) {
        if (!part.is_object()) continue;
        // Thought summaries are the model's working, not its answer.
        const json* thought = member(&part, "thought");
        if (thought != nullptr && thought->is_boolean() && thought->get<bool>()) continue;
        if (const auto* text = text_at(member(&part, "text"))) joined += *text;
    }
    if (joined.empty()) return std::nullopt;
    return joined;
}

} // namespace

std::vector<http::HttpHeader> auth_headers(AiProvider provider, const std::string& key) {
    switch (provider) {
    case AiProvider::Anthropic:
        return {{"x-api-key", key}, {"anthropic-version", ANTHROPIC_VERSION}};
    case AiProvider::OpenAi:
        return {{"authorization", "Bearer " + key}};
    case AiProvider::Gemini:
        return {{"x-goog-api-key", key}};
    }
    // Reached only by a value outside the three enumerators.
    return {};
}

ChatRequest build_chat_request(const ChatSettings& settings, const std::string& key, const std::string& system_prompt,
                               const std::vector<AiTurn>& turns) {
    ChatRequest request;
    request.headers = auth_headers(settings.provider, key);
    request.headers.push_back({"content-type", "application/json"});
    switch (settings.provider) {
    case AiProvider::Anthropic:
        request.path = "/v1/messages";
        request.body = http::json_body(anthropic_body(settings, system_prompt, turns));
        break;
    case AiProvider::OpenAi:
        request.path = "/v1/chat/completions";
        request.body = http::json_body(openai_body(settings, system_prompt, turns));
        break;
    case AiProvider::Gemini:
        // Encoded, so that a slash, a "?" or a blank in a model name cannot
        // change which resource the request names.
        request.path = "/v1beta/models/" + support::percent_encode(settings.model) + ":streamGenerateContent?alt=sse";
        request.body = http::json_body(gemini_body(settings, system_prompt, turns));
        break;
    }
    return request;
}

// An empty result means only that this event brought no text, not that the stream has ended; the
// tally may have changed all the same.
std::optional<std::string> read_stream_event(AiProvider provider, const nlohmann::json& event, StreamTally& tally) {
    switch (provider) {
    case AiProvider::Anthropic:
        return read_anthropic(event, tally);
    case AiProvider::OpenAi:
        return read_openai(event, tally);
    case AiProvider::Gemini:
        return read_gemini(event, tally);
    }
    return std::nullopt;
}

} // namespace zeradeza_client::ai
