/*
 * Serves the settings, key and explanation commands of the diagnosis feature. Settings and
 * explanations go through the `store::MetaStore` resolved from the container, whose handle stays
 * in the coroutine until the wait ends. Storing the key needs no service: it is a synchronous
 * call, so a job carries it to the blocking pool.
 */
#include "commands/diagnose_commands.hpp"

#include "diagnose/diagnose_settings_store.hpp"
#include "diagnose/diagnosis_request.hpp"
#include "http/api_endpoints.hpp"
#include "store/meta_store.hpp"
#include "support/blocking_job.hpp"

namespace zeradeza_client::commands {
namespace {

// Owns its copy of the key, so it does not depend on the command's arguments while it waits for a
// pool thread.
struct SetDiagnoseKeyJob {
    std::string key;
    [[nodiscard]] std::expected<bool, std::string> operator()() const { return diagnose::set_diagnose_key(key); }
};

} // namespace

asio::awaitable<std::expected<diagnose::DiagnoseSettings, std::string>>
DiagnoseSettingsCommand::run(tirlo::ContainerRef ctx, Args) {
    auto store = ctx->resolve<store::MetaStore>();
    co_return co_await diagnose::load_diagnose_settings(*store);
}

asio::awaitable<std::expected<diagnose::DiagnoseSettings, std::string>>
SetDiagnoseSettingsCommand::run(tirlo::ContainerRef ctx, Args args) {
    auto store = ctx->resolve<store::MetaStore>();
    // `args` lives in this coroutine's frame, so the settings stay valid throughout the wait.
    co_return co_await diagnose::set_diagnose_settings(*store, std::get<0>(args));
}

asio::awaitable<std::expected<bool, std::string>> SetDiagnoseKeyCommand::run(tirlo::ContainerRef, Args args) {
    auto storing = support::run_blocking_job(SetDiagnoseKeyJob{std::move(std::get<0>(args))});
    co_return co_await std::move(storing);
}

asio::awaitable<std::expected<std::optional<diagnose::Diagnosis>, std::string>>
DiagnoseErrorCommand::run(tirlo::ContainerRef ctx, Args args) {
    auto store = ctx->resolve<store::MetaStore>();
    auto& [engine, message] = args;
    auto asking =
        diagnose::diagnose_error(*store, *ctx->resolve<http::ApiEndpoints>(), std::move(engine), std::move(message));
    co_return co_await std::move(asking);
}

} // namespace zeradeza_client::commands
