#include "commands/ai_commands.hpp"

#include "ai/ai_settings_store.hpp"
#include "ai/chat_stream.hpp"
#include "ai/model_list.hpp"
#include "commands/types/ai_tables.hpp"
#include "http/api_endpoints.hpp"
#include "store/meta_store.hpp"
#include "support/blocking_job.hpp"
#include "support/co_try.hpp"
#include "wire/describe.hpp"

#include <tirlo/event/event_bus.hpp>

namespace zeradeza_client::commands {
namespace {

struct SetKeyJob {
    ai::AiProvider provider;
    std::string key;
    [[nodiscard]] std::expected<bool, std::string> operator()() const { return ai::set_ai_key(provider, key); }
};

// The answer's events as the event bus carries them: each payload a map
// keyed by field name.
ai::AnswerEvents events_on(const tirlo::event::EventBus& bus) {
    ai::AnswerEvents events;
    events.delta = [bus](const ai::AiDeltaEvent& event) { bus.emit_encoded(AI_DELTA_EVENT, wire::encode(event)); };
    events.done = [bus](const ai::AiDoneEvent& event) { bus.emit_encoded(AI_DONE_EVENT, wire::encode(event)); };
    events.error = [bus](const ai::AiErrorEvent& event) { bus.emit_encoded(AI_ERROR_EVENT, wire::encode(event)); };
    return events;
}

} // namespace

void declare_ai_events(tirlo::App& app) {
    app.event(std::string(AI_DELTA_EVENT), &wire::describe_type<ai::AiDeltaEvent>);
    app.event(std::string(AI_DONE_EVENT), &wire::describe_type<ai::AiDoneEvent>);
    app.event(std::string(AI_ERROR_EVENT), &wire::describe_type<ai::AiErrorEvent>);
}

asio::awaitable<std::expected<ai::AiSettings, std::string>> AiSettingsCommand::run(tirlo::ContainerRef ctx, Args) {
    auto store = ctx->resolve<store::MetaStore>();
    co_return co_await ai::load_ai_settings(*store);
}

asio::awaitable<std::expected<ai::AiSettings, std::string>> SetAiSettingsCommand::run(tirlo::ContainerRef ctx,
                                                                                      Args args) {
    auto store = ctx->resolve<store::MetaStore>();
    co_return co_await ai::set_ai_settings(*store, std::move(std::get<0>(args)));
}

asio::awaitable<std::expected<bool, std::string>> SetAiKeyCommand::run(tirlo::ContainerRef, Args args) {
    auto& [provider, key] = args;
    auto storing = support::run_blocking_job(SetKeyJob{provider, std::move(key)});
    co_return co_await std::move(storing);
}

asio::awaitable<std::expected<std::vector<std::string>, std::string>> AiModelsCommand::run(tirlo::ContainerRef ctx,
                                                                                           Args args) {
    auto listing = ai::ai_models(std::get<0>(args), *ctx->resolve<http::ApiEndpoints>());
    co_return co_await std::move(listing);
}

asio::awaitable<std::expected<wire::Unit, std::string>> AiAskCommand::run(tirlo::ContainerRef ctx, Args args) {
    auto store = ctx->resolve<store::MetaStore>();
    auto bus = ctx->resolve<tirlo::event::EventBus>();
    ai::ChatTransport transport{*ctx->resolve<http::ApiEndpoints>()};
    auto& [id, mode, history, context] = args;
    ZC_CO_TRY(started, ai::ai_ask(*store, events_on(*bus), std::move(transport), std::move(id), mode,
                                  std::move(history), std::move(context)));
    co_return wire::Unit{};
}

} // namespace zeradeza_client::commands
