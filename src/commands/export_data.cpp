#include "commands/export_data.hpp"

#include "support/blocking_job.hpp"
#include "tools/export/write_export.hpp"

#include <memory>

namespace zeradeza_client::commands {

namespace {

using ExportOutcome = std::expected<std::string, std::string>;

// A named job rather than a lambda: the arguments travel to the blocking
// pool behind a shared pointer and no coroutine frame holds a closure.
struct ExportJob {
    std::shared_ptr<ExportDataCommand::Args> args;

    [[nodiscard]] ExportOutcome operator()() const {
        auto& [format, table, columns, rows, column_types] = *args;
        return tools::exports::write_export(format, table, columns, rows, column_types);
    }
};

} // namespace

asio::awaitable<ExportOutcome> ExportDataCommand::run(tirlo::ContainerRef ctx, Args args) {
    // The rows travel with the request; no service is needed.
    ctx.reset();
    return support::run_blocking_job(ExportJob{std::make_shared<Args>(std::move(args))});
}

} // namespace zeradeza_client::commands
