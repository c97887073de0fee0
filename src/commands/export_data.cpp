#include "commands/export_data.hpp"

#include "export/write_export.hpp"
#include <tirlo/runtime/blocking_pool.hpp>

#include <exception>
#include <memory>

namespace zeradeza_client::commands {

namespace {

using ExportOutcome = std::expected<std::string, std::string>;

// A named job rather than a lambda: the arguments travel to the blocking
// pool behind a shared pointer and no coroutine frame holds a closure.
struct ExportJob {
    std::shared_ptr<ExportDataCommand::Args> args;

    ExportOutcome operator()() const {
        auto& [format, table, columns, rows] = *args;
        return exports::write_export(format, table, columns, rows);
    }
};

asio::awaitable<ExportOutcome> export_on_blocking_pool(std::shared_ptr<ExportDataCommand::Args> args) {
    // The awaitable is a named local: GCC 12 destroys temporaries of a
    // co_await expression twice.
    auto task = tirlo::runtime::run_blocking(ExportJob{std::move(args)});
    try {
        co_return co_await std::move(task);
    } catch (const std::exception& error) {
        co_return std::unexpected(std::string(error.what()));
    }
}

} // namespace

asio::awaitable<ExportOutcome> ExportDataCommand::run(tirlo::ContainerRef ctx, Args args) {
    // The rows travel with the request; no service is needed.
    ctx.reset();
    return export_on_blocking_pool(std::make_shared<Args>(std::move(args)));
}

} // namespace zeradeza_client::commands
