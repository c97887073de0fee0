/*
 * Writes canned replies in the shapes of the Anthropic, OpenAI and Gemini HTTP APIs: streams,
 * error bodies and model lists. Small builders make one server-sent event each, and the answer
 * functions string them together in stream order, one event per vector element, so that a caller
 * can send them piece by piece. The framing differs: Anthropic events have a name line and data,
 * the other two have data alone, and Gemini ends its lines with CRLF. Error bodies and model lists
 * are bare JSON without framing.
 */
#include "zc_test/provider_streams.hpp"

namespace zc_test::provider {

// The event name is taken from the JSON itself, so the two cannot disagree; at() throws if "type"
// is missing. dump() without an indent escapes line breaks inside strings, which keeps the JSON on
// the one data line the framing allows.
std::string anthropic_event(const json& event) {
    return "event: " + event.at("type").get<std::string>() + "\ndata: " + event.dump() + "\n\n";
}

// The stop reason is null and the output count is a mere 1 here, since both are settled only by
// the message delta near the end of the stream.
std::string anthropic_message_start(std::uint64_t input_tokens, const std::string& model) {
    return anthropic_event({{"type", "message_start"},
                            {"message",
                             {{"id", "msg_01loopback"},
                              {"type", "message"},
                              {"role", "assistant"},
                              {"model", model},
                              {"content", json::array()},
                              {"stop_reason", nullptr},
                              {"stop_sequence", nullptr},
                              {"usage",
                               {{"input_tokens", input_tokens},
                                {"cache_creation_input_tokens", 0},
                                {"cache_read_input_tokens", 0},
                                {"output_tokens", 1}}}}}});
}

// The block opens with empty text and its content comes in the deltas. Index 0 ties the start, the
// deltas and the stop to the same block.
std::string anthropic_text_block_start() {
    return anthropic_event(
        {{"type", "content_block_start"}, {"index", 0}, {"content_block", {{"type", "text"}, {"text", ""}}}});
}

std::string anthropic_text_delta(const std::string& text) {
    return anthropic_event(
        {{"type", "content_block_delta"}, {"index", 0}, {"delta", {{"type", "text_delta"}, {"text", text}}}});
}

// The usage object has only the output count; the input count was given in the message start.
std::string anthropic_message_delta(const std::string& stop_reason, std::uint64_t output_tokens) {
    return anthropic_event({{"type", "message_delta"},
                            {"delta", {{"stop_reason", stop_reason}, {"stop_sequence", nullptr}}},
                            {"usage", {{"output_tokens", output_tokens}}}});
}

// Two texts give eight events: message start, block start, ping, two deltas, block stop, message
// delta, message stop. With no texts the block is still opened and closed, which leaves six.
std::vector<std::string> anthropic_answer(const std::vector<std::string>& texts, const std::string& stop_reason,
                                          std::uint64_t input_tokens, std::uint64_t output_tokens) {
    std::vector<std::string> events{anthropic_message_start(input_tokens)};
    events.push_back(anthropic_text_block_start());
    // Carries no content; a reader has to pass over it to reach the text.
    events.push_back(anthropic_event({{"type", "ping"}}));
    for (const auto& text : texts)
        events.push_back(anthropic_text_delta(text));
    events.push_back(anthropic_event({{"type", "content_block_stop"}, {"index", 0}}));
    events.push_back(anthropic_message_delta(stop_reason, output_tokens));
    events.push_back(anthropic_event({{"type", "message_stop"}}));
    return events;
}

// Same JSON as anthropic_error_body, but framed as an event, for a failure after the stream has
// begun.
std::string anthropic_stream_error(const std::string& type, const std::string& message) {
    return anthropic_event({{"type", "error"}, {"error", {{"type", type}, {"message", message}}}});
}

std::string anthropic_error_body(const std::string& type, const std::string& message) {
    return json{{"type", "error"}, {"error", {{"type", type}, {"message", message}}}}.dump();
}

// The id, time and fingerprint are constants, so equal arguments give equal bytes. The usage key
// is written whatever its value.
std::string openai_chunk(const json& choices, const json& usage, const std::string& model) {
    json chunk = {{"id", "chatcmpl-loopback"},
                  {"object", "chat.completion.chunk"},
                  {"created", 1767225600},
                  {"model", model},
                  {"system_fingerprint", "fp_loopback"},
                  {"choices", choices},
                  {"usage", usage}};
    return "data: " + chunk.dump() + "\n\n";
}

std::string openai_text_chunk(const std::string& text) {
    // json::array is spelled out so that the single choice stays an element of a list.
    return openai_chunk(json::array(
        {{{"index", 0}, {"delta", {{"content", text}}}, {"logprobs", nullptr}, {"finish_reason", nullptr}}}));
}

std::string openai_finish_chunk(const std::string& finish_reason) {
    // json::object() gives {}; a plain default json value would be written as null.
    return openai_chunk(json::array(
        {{{"index", 0}, {"delta", json::object()}, {"logprobs", nullptr}, {"finish_reason", finish_reason}}}));
}

// The choices list is empty here, so a reader cannot count on a first choice in each chunk. The
// total is the sum: 10 and 5 give 15.
std::string openai_usage_chunk(std::uint64_t prompt_tokens, std::uint64_t completion_tokens) {
    return openai_chunk(json::array(), {{"prompt_tokens", prompt_tokens},
                                        {"completion_tokens", completion_tokens},
                                        {"total_tokens", prompt_tokens + completion_tokens}});
}

// The first chunk names the role with empty content, the finish reason comes after the texts, and
// usage follows in a chunk of its own. Two texts give six elements, the closing OPENAI_DONE
// included.
std::vector<std::string> openai_answer(const std::vector<std::string>& texts, const std::string& finish_reason,
                                       std::uint64_t prompt_tokens, std::uint64_t completion_tokens) {
    std::vector<std::string> chunks{openai_chunk(json::array({{{"index", 0},
                                                               {"delta", {{"role", "assistant"}, {"content", ""}}},
                                                               {"logprobs", nullptr},
                                                               {"finish_reason", nullptr}}}))};
    for (const auto& text : texts)
        chunks.push_back(openai_text_chunk(text));
    chunks.push_back(openai_finish_chunk(finish_reason));
    chunks.push_back(openai_usage_chunk(prompt_tokens, completion_tokens));
    chunks.push_back(OPENAI_DONE);
    return chunks;
}

std::string openai_error_body(const std::string& type, const std::string& message) {
    return json{{"error", {{"message", message}, {"type", type}, {"param", nullptr}, {"code", nullptr}}}}.dump();
}

std::string gemini_event(const json& event) {
    return "data: " + event.dump() + "\r\n\r\n";
}

// Empty or zero arguments leave keys out instead of writing empty ones: no finishReason for an
// empty string, and no usageMetadata when both counts are zero. One count above zero is enough to
// write all three numbers.
std::string gemini_parts_event(const json& parts, const std::string& finish_reason, std::uint64_t prompt_tokens,
                               std::uint64_t candidates_tokens) {
    json candidate = {{"content", {{"parts", parts}, {"role", "model"}}}, {"index", 0}};
    if (!finish_reason.empty()) candidate["finishReason"] = finish_reason;
    json event = {{"candidates", json::array({candidate})}, {"modelVersion", "gemini-3-pro"}};
    if (prompt_tokens > 0 || candidates_tokens > 0) {
        event["usageMetadata"] = {{"promptTokenCount", prompt_tokens},
                                  {"candidatesTokenCount", candidates_tokens},
                                  {"totalTokenCount", prompt_tokens + candidates_tokens}};
    }
    return gemini_event(event);
}

// There are no opening or closing events; the last text carries the finish reason and the final
// count. Three texts with a final count of 9 report 1, 2 and 9 candidate tokens. An empty list of
// texts gives no events at all.
std::vector<std::string> gemini_answer(const std::vector<std::string>& texts, const std::string& finish_reason,
                                       std::uint64_t prompt_tokens, std::uint64_t candidates_tokens) {
    std::vector<std::string> events;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const bool last = i + 1 == texts.size();
        events.push_back(gemini_parts_event(json::array({{{"text", texts[i]}}}), last ? finish_reason : "",
                                            prompt_tokens, last ? candidates_tokens : i + 1));
    }
    return events;
}

std::string gemini_error_body(int code, const std::string& status, const std::string& message) {
    return json{{"error", {{"code", code}, {"message", message}, {"status", status}}}}.dump();
}

// has_more is false, so a reader that pages stops here. With no ids, first_id and last_id are
// null, and the check also keeps front() and back() off an empty vector.
std::string anthropic_models(const std::vector<std::string>& ids) {
    json data = json::array();
    for (const auto& id : ids)
        data.push_back({{"type", "model"}, {"id", id}, {"display_name", id}, {"created_at", "2026-01-01T00:00:00Z"}});
    return json{{"data", data},
                {"has_more", false},
                {"first_id", ids.empty() ? json(nullptr) : json(ids.front())},
                {"last_id", ids.empty() ? json(nullptr) : json(ids.back())}}
        .dump();
}

std::string openai_models(const std::vector<std::string>& ids) {
    json data = json::array();
    for (const auto& id : ids)
        data.push_back({{"id", id}, {"object", "model"}, {"created", 1767225600}, {"owned_by", "system"}});
    return json{{"object", "list"}, {"data", data}}.dump();
}

std::string gemini_models(const std::vector<GeminiModel>& models) {
    json list = json::array();
    for (const auto& [name, methods] : models) {
        json model = {{"name", name}, {"version", "001"}, {"displayName", name}};
        // A model without methods gets no key at all, which a reader can tell from a list that is
        // there.
        if (methods) model["supportedGenerationMethods"] = *methods;
        list.push_back(model);
    }
    return json{{"models", list}}.dump();
}

} // namespace zc_test::provider
