// The loopback fakes of the three AI providers behind one port, for the
// check that each provider's official client library reads what the fakes
// send, and for the end-to-end tests of the assistant panel. The model name
// picks the scenario:
//
//   answer        a streamed answer of "SELECT" and " 1" with usage and a stop reason
//   stream-error  a piece of text, then the provider's in-stream error
//   bad-key       the provider's 401 answer
//   sql-answer    (Anthropic) prose and two fenced SQL blocks, held before the
//                 first block's closing fence until a line "open" arrives on
//                 standard input
//
// Model lists answer in each provider's list format. The program prints
// "port <n>" once it listens and runs until its standard input closes. With
// --echo-requests it also prints every request it receives as one line
// "request <json>" (method, target, body).
#include "zc_test/loopback_http.hpp"
#include "zc_test/provider_streams.hpp"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>

namespace {

namespace provider = zc_test::provider;
using zc_test::event_stream;
using zc_test::json_reply;
using zc_test::ReceivedRequest;
using zc_test::ScriptedReply;

std::string model_of_body(const ReceivedRequest& request) {
    auto body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.contains("model") || !body["model"].is_string()) return "";
    return body["model"].get<std::string>();
}

// The gate of the held answer, opened from standard input.
std::mutex g_gate_mutex;
std::shared_ptr<zc_test::Gate> g_gate;

ScriptedReply held_sql_answer() {
    auto gate = std::make_shared<zc_test::Gate>();
    {
        std::lock_guard lock(g_gate_mutex);
        g_gate = gate;
    }
    auto reply = event_stream({provider::anthropic_message_start(42), provider::anthropic_text_block_start(),
                               provider::anthropic_text_delta("Count the orders:\n"),
                               provider::anthropic_text_delta("```sql\nSELECT COUNT(*) AS n"),
                               provider::anthropic_text_delta(" FROM orders;\n"),
                               provider::anthropic_text_delta("```\nAnd to clear unpaid ones:\n"),
                               provider::anthropic_text_delta("```sql\nDELETE FROM orders WHERE total IS NULL;\n```"),
                               provider::anthropic_event({{"type", "content_block_stop"}, {"index", 0}}),
                               provider::anthropic_message_delta("end_turn", 17),
                               provider::anthropic_event({{"type", "message_stop"}})});
    reply.steps[5].wait_before = gate;
    return reply;
}

void open_gate() {
    std::lock_guard lock(g_gate_mutex);
    if (g_gate) g_gate->open();
}

ScriptedReply anthropic(const std::string& model) {
    if (model == "sql-answer") return held_sql_answer();
    if (model == "bad-key")
        return json_reply(401, provider::anthropic_error_body("authentication_error", "invalid x-api-key"));
    if (model == "stream-error")
        return event_stream({provider::anthropic_message_start(10), provider::anthropic_text_block_start(),
                             provider::anthropic_text_delta("partial"),
                             provider::anthropic_stream_error("overloaded_error", "Overloaded")});
    return event_stream(provider::anthropic_answer({"SELECT", " 1"}, "end_turn", 25, 15));
}

ScriptedReply openai(const std::string& model) {
    if (model == "bad-key")
        return json_reply(401, provider::openai_error_body("invalid_request_error", "Incorrect API key provided."));
    if (model == "stream-error")
        return event_stream(
            {provider::openai_text_chunk("partial"),
             "data: " + provider::openai_error_body("server_error", "The server had an error") + "\n\n"});
    return event_stream(provider::openai_answer({"SELECT", " 1"}, "stop", 9, 12));
}

ScriptedReply gemini(const std::string& model) {
    if (model == "bad-key")
        return json_reply(401, provider::gemini_error_body(401, "UNAUTHENTICATED", "API key not valid."));
    if (model == "stream-error")
        return event_stream(
            {provider::gemini_parts_event(nlohmann::json::array({{{"text", "partial"}}})),
             "data: " + provider::gemini_error_body(500, "INTERNAL", "An internal error has occurred.") + "\r\n\r\n"});
    return event_stream(provider::gemini_answer({"SELECT", " 1"}, "STOP", 5, 2));
}

ScriptedReply respond(const ReceivedRequest& request) {
    const std::string& target = request.target;
    if (request.method == "POST" && target == "/v1/messages") return anthropic(model_of_body(request));
    if (request.method == "POST" && target == "/v1/chat/completions") return openai(model_of_body(request));
    const std::string gemini_prefix = "/v1beta/models/";
    const auto stream_at = target.find(":streamGenerateContent");
    if (request.method == "POST" && target.starts_with(gemini_prefix) && stream_at != std::string::npos)
        return gemini(target.substr(gemini_prefix.size(), stream_at - gemini_prefix.size()));
    if (request.method == "GET" && target.starts_with("/v1beta/models"))
        return json_reply(200, provider::gemini_models(
                                   {{"models/gemini-3-pro", std::vector<std::string>{"generateContent", "countTokens"}},
                                    {"models/text-embedding-004", std::vector<std::string>{"embedContent"}}}));
    if (request.method == "GET" && target.starts_with("/v1/models")) {
        if (!request.header("anthropic-version").empty())
            return json_reply(200, provider::anthropic_models({"claude-opus-5", "claude-sonnet-5"}));
        return json_reply(200, provider::openai_models({"gpt-5", "o3-mini", "dall-e-3"}));
    }
    return json_reply(404, R"({"error":{"message":"no such route"}})");
}

std::mutex g_print_mutex;

void echo(const ReceivedRequest& request) {
    const auto line =
        nlohmann::json{{"method", request.method}, {"target", request.target}, {"body", request.body}}.dump(
            -1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::lock_guard lock(g_print_mutex);
    std::printf("request %s\n", line.c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    const bool echo_requests = argc > 1 && std::strcmp(argv[1], "--echo-requests") == 0;
    zc_test::LoopbackHttpServer server([echo_requests](const ReceivedRequest& request) {
        if (echo_requests) echo(request);
        return respond(request);
    });
    {
        std::lock_guard lock(g_print_mutex);
        std::printf("port %u\n", static_cast<unsigned>(server.port()));
        std::fflush(stdout);
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "open") open_gate();
    }
    return 0;
}
