// The table tab's and the table designer's commands: paged browsing, grid
// change sets and ALTER TABLE changes, each previewed before it is applied.
#pragma once

#include "commands/command_args.hpp"
#include "commands/types/browse_tables.hpp"
#include "commands/types/designer_tables.hpp"
#include "commands/types/edit_tables.hpp"

#include <tirlo/container.hpp>

#include <asio/awaitable.hpp>

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::commands {

// One call gives one page. The position travels in the cursor argument, so the command itself
// remembers nothing between pages.
struct BrowseTableCommand {
    static constexpr std::string_view NAME = "browse_table";
    // Seven names in the order in which run binds them; a new argument has to be added at the same
    // place in Args and in that binding.
    static constexpr std::array<std::string_view, 7> ARGS = {"id",    "database", "table", "cursor",
                                                             "limit", "filters",  "sort"};
    using Args = ArgsBrowseTable;
    using Result = tools::browse::BrowsePage;
    static constexpr auto decode = decode_args_browse_table;
    static asio::awaitable<std::expected<Result, std::string>> run(tirlo::ContainerRef ctx, Args args);
};

// The result is a list of strings, and ARGS has no confirm_production, which belongs to
// apply_alter.
struct PreviewAlterCommand {
    static constexpr std::string_view NAME = "preview_alter";
    static constexpr std::array<std::string_view, 2> ARGS = {"id", "spec"};
    using Args = ArgsPreviewAlter;
    using Result = std::vector<std::string>;
    static constexpr auto decode = decode_args_preview_alter;
    static asio::awaitable<std::expected<Result, std::string>> run(tirlo::ContainerRef ctx, Args args);
};

struct ApplyAlterCommand {
    static constexpr std::string_view NAME = "apply_alter";
    // The first two names equal those of preview_alter, so a caller can send the previewed spec
    // again and add the confirmation.
    static constexpr std::array<std::string_view, 3> ARGS = {"id", "spec", "confirm_production"};
    using Args = ArgsApplyAlter;
    using Result = std::uint64_t;
    // Has its own decoder, because the extra flag makes Args differ from that of preview_alter.
    static constexpr auto decode = decode_args_apply_alter;
    static asio::awaitable<std::expected<Result, std::string>> run(tirlo::ContainerRef ctx, Args args);
};

// The counterpart of preview_alter for grid edits: it takes a change set in place of a spec and
// has the same result type.
struct PreviewChangesCommand {
    static constexpr std::string_view NAME = "preview_changes";
    static constexpr std::array<std::string_view, 2> ARGS = {"id", "changes"};
    using Args = ArgsPreviewChanges;
    using Result = std::vector<std::string>;
    static constexpr auto decode = decode_args_preview_changes;
    static asio::awaitable<std::expected<Result, std::string>> run(tirlo::ContainerRef ctx, Args args);
};

// Changes and flag arrive in a single call, so the confirmation belongs to exactly this change set
// and does not carry over to the next one.
struct ApplyChangesCommand {
    static constexpr std::string_view NAME = "apply_changes";
    static constexpr std::array<std::string_view, 3> ARGS = {"id", "changes", "confirm_production"};
    using Args = ArgsApplyChanges;
    using Result = std::uint64_t;
    static constexpr auto decode = decode_args_apply_changes;
    static asio::awaitable<std::expected<Result, std::string>> run(tirlo::ContainerRef ctx, Args args);
};

} // namespace zeradeza_client::commands
