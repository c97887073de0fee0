#include "ai/chat_stream.hpp"

#include "ai/ai_provider.hpp"
#include "ai/ai_settings_store.hpp"
#include "ai/provider_wire.hpp"
#include "ai/system_prompt.hpp"
#include "http/reply_text.hpp"
#include "support/blocking_job.hpp"
#include "support/co_try.hpp"
#include "support/unicode_text.hpp"

#include <fmt/format.h>

#include <array>
#include <exception>
#include <memory>
#include <optional>

namespace zeradeza_client::ai {
namespace {

using nlohmann::json;

constexpr std::chrono::seconds CONNECT_TIMEOUT{15};

// Stop reasons by which a provider says it will not answer, whichever sent it.
constexpr std::array<std::string_view, 4> REFUSALS = {"refusal", "content_filter", "SAFETY", "PROHIBITED_CONTENT"};

const std::string& base_url(const http::ApiEndpoints& endpoints, AiProvider provider) {
    switch (provider) {
    case AiProvider::OpenAi:
        return endpoints.openai;
    case AiProvider::Gemini:
        return endpoints.gemini;
    case AiProvider::Anthropic:
        break;
    }
    return endpoints.anthropic;
}

std::string status_text(std::string_view name, const std::string& model, long status) {
    if (status == 401 || status == 403)
        return fmt::format("{} rejected the API key ({}). Check it in Settings → AI.", name, status);
    if (status == 404)
        return fmt::format("{} does not know the model `{}` (404). Pick another in Settings → AI.", name, model);
    if (status == 429) return fmt::format("Rate limited by {} (429). Wait a moment and try again.", name);
    if (status >= 500 && status <= 599)
        return fmt::format("{} is unavailable right now ({}). Try again shortly.", name, status);
    return fmt::format("{} returned HTTP {}.", name, status);
}

std::string failure_text(std::string_view name, const ChatJob& job, const http::HttpFailure& failure) {
    switch (failure.stage) {
    case http::FailureStage::Status:
        return status_text(name, job.settings.model, failure.status);
    case http::FailureStage::NoAnswer:
        return fmt::format("Could not reach {}: {}", name, http::shown_text(failure.description, {job.key}));
    case http::FailureStage::Read:
        break;
    }
    return fmt::format("Connection to {} dropped: {}", name, http::shown_text(failure.description, {job.key}));
}

// The state of one stream as its lines go by.
struct StreamReading {
    AiProvider provider;
    const AnswerEvents* events;
    const ChatJob* job;
    StreamTally tally;
    bool saw_end_marker = false;
    bool got_text = false;
    // The provider's own error message, sent inside the stream.
    std::optional<std::string> stream_error;

    http::LineVerdict read_line(std::string_view line) {
        if (line.size() <= 5 || !line.starts_with("data: ")) return http::LineVerdict::Continue;
        const std::string_view rest = support::trim_white_space(line.substr(6));
        if (rest == "[DONE]") {
            saw_end_marker = true;
            return http::LineVerdict::Continue;
        }
        const json event = json::parse(rest, nullptr, false);
        // A line that is not JSON carries nothing we read.
        if (event.is_discarded()) return http::LineVerdict::Continue;
        if (event.is_object()) {
            auto error = event.find("error");
            if (error != event.end() && error->is_object()) {
                auto message = error->find("message");
                if (message != error->end() && message->is_string()) {
                    // Providers quote the key they were sent when they refuse it.
                    stream_error = http::shown_text(message->get_ref<const std::string&>(), {job->key});
                    return http::LineVerdict::Stop;
                }
            }
        }
        if (auto piece = read_stream_event(provider, event, tally)) {
            got_text = true;
            if (events->delta) events->delta(AiDeltaEvent{job->id, std::move(*piece)});
        }
        return http::LineVerdict::Continue;
    }
};

struct ChatTaskJob {
    std::shared_ptr<const AnswerEvents> events;
    std::shared_ptr<const ChatJob> job;
    std::shared_ptr<const ChatTransport> transport;

    void operator()() const { ai_request_task(*events, *job, *transport); }
};

} // namespace

std::string_view mode_instruction(AiMode mode) {
    switch (mode) {
    case AiMode::Generate:
        return "The user wants SQL written. Reply with one fenced ```sql block containing a single statement, then at "
               "most three sentences saying what it does and naming any assumption you had to make.";
    case AiMode::Explain:
        return "The user wants to understand SQL they already have. Explain what it does, in order, and name anything "
               "surprising about it — an implicit cross join, a filter that defeats an index, a comparison that will "
               "not use the collation they expect. Do not rewrite it unless they asked.";
    case AiMode::Optimize:
        return "The user wants a query to run faster. Say what the current shape costs and why, then give the rewrite "
               "in one ```sql block. If an index would help more than a rewrite, say that instead of rewriting — and "
               "give the exact DDL. Be honest when the query is already fine.";
    case AiMode::Migrate:
        return "The user wants schema-change DDL. Give it in one ```sql block, in the order it must run. Call out "
               "every step that is not reversible and every step that locks the table, because that is the part that "
               "decides whether this can run in the day.";
    case AiMode::Ask:
        break;
    }
    return "Answer the question. Use SQL where SQL is the answer, prose where prose is.";
}

std::expected<std::vector<AiTurn>, std::string> prepare_turns(const std::vector<AiTurn>& history, AiMode mode) {
    std::vector<AiTurn> turns;
    for (const auto& turn : history) {
        if (support::trim_white_space(turn.text).empty()) continue;
        turns.push_back(AiTurn{turn.role == "assistant" ? "assistant" : "user", turn.text});
    }
    if (turns.empty()) return std::unexpected(std::string("Nothing to ask."));
    if (turns.back().role == "user")
        turns.back().text = fmt::format("{}\n\n[{}]", turns.back().text, mode_instruction(mode));
    return turns;
}

std::expected<void, std::string> ai_chat_stream(const AnswerEvents& events, const ChatJob& job,
                                                const ChatTransport& transport) {
    auto turns = prepare_turns(job.history, job.mode);
    if (!turns) return std::unexpected(std::move(turns.error()));
    const AiProvider provider = job.settings.provider;
    const std::string_view name = provider_info(provider).display_name;
    const ChatSettings chat{provider, job.settings.model, job.settings.effort, job.settings.max_tokens};
    ChatRequest built = build_chat_request(chat, job.key, job.system_prompt, *turns);

    http::HttpRequest request;
    request.method = "POST";
    request.url = base_url(transport.endpoints, provider) + built.path;
    request.headers = std::move(built.headers);
    request.body = std::move(built.body);
    request.connect_timeout = CONNECT_TIMEOUT;
    request.idle_timeout = transport.idle_timeout;

    StreamReading reading{provider, &events, &job, {}, false, false, std::nullopt};
    auto streamed = http::http_stream_lines(request, [&](std::string_view line) { return reading.read_line(line); });
    if (!streamed) return std::unexpected(failure_text(name, job, streamed.error()));
    if (reading.stream_error) return std::unexpected(std::move(*reading.stream_error));

    const auto& tally = reading.tally;
    if (tally.stop_reason.empty() && !reading.saw_end_marker && !reading.got_text)
        return std::unexpected(fmt::format("{} closed the stream without sending an answer.", name));
    for (auto refusal : REFUSALS) {
        if (tally.stop_reason == refusal)
            return std::unexpected(fmt::format("{} declined to answer that ({}).", name, tally.stop_reason));
    }
    if (events.done) events.done(AiDoneEvent{job.id, tally.input_tokens, tally.output_tokens, tally.stop_reason});
    return {};
}

void ai_request_task(const AnswerEvents& events, const ChatJob& job, const ChatTransport& transport) {
    std::string failure;
    try {
        auto streamed = ai_chat_stream(events, job, transport);
        if (streamed) return;
        failure = std::move(streamed.error());
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "The answer failed unexpectedly.";
    }
    try {
        if (events.error) events.error(AiErrorEvent{job.id, std::move(failure)});
    } catch (...) {
        // Nobody is left to tell; the task ends either way.
    }
}

asio::awaitable<std::expected<void, std::string>> ai_ask(store::MetaStore& store, AnswerEvents events,
                                                         ChatTransport transport, std::string id, AiMode mode,
                                                         std::vector<AiTurn> history, AiContext context) {
    ZC_CO_TRY(settings, load_ai_settings(store));
    ZC_CO_TRY(key, read_ai_key_off_thread(settings->provider));
    if (!*key) co_return std::unexpected(no_key_text(settings->provider));

    auto job = std::make_shared<ChatJob>();
    job->id = std::move(id);
    job->key = std::move(**key);
    job->system_prompt = build_system_prompt(context, settings->read_only);
    job->settings = std::move(*settings);
    job->mode = mode;
    job->history = std::move(history);
    support::start_blocking_job(ChatTaskJob{std::make_shared<const AnswerEvents>(std::move(events)), std::move(job),
                                            std::make_shared<const ChatTransport>(std::move(transport))});
    co_return std::expected<void, std::string>{};
}

} // namespace zeradeza_client::ai
