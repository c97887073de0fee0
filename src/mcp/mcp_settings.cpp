// Reading and writing the agent settings.
#include "mcp/mcp_settings.hpp"

#include "support/co_try.hpp"
#include "support/decimal_cell.hpp"
#include "support/unicode_text.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <system_error>

namespace zeradeza_client::mcp {

std::vector<std::string> read_shared_ids(std::optional<std::string_view> stored) {
    // The JSON reader skips a leading byte-order mark, which this setting
    // does not allow.
    if (!stored || stored->starts_with("\xEF\xBB\xBF")) return {};
    // The JSON reader accepts exactly JSON's own white space between tokens
    // and nothing after the value, which is the rule for this setting.
    auto value = nlohmann::json::parse(*stored, nullptr, false);
    if (value.is_discarded() || !value.is_array()) return {};
    std::vector<std::string> ids;
    ids.reserve(value.size());
    for (const auto& element : value) {
        if (!element.is_string()) return {};
        ids.push_back(element.get<std::string>());
    }
    return ids;
}

std::string write_shared_ids(const std::vector<std::string>& ids) {
    nlohmann::json array = nlohmann::json::array();
    for (const auto& id : ids)
        array.push_back(id);
    return array.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::uint32_t clamp_max_rows(std::uint32_t max_rows) {
    return std::clamp<std::uint32_t>(max_rows, 1, MOST_MAX_ROWS);
}

std::uint32_t read_max_rows(std::optional<std::string_view> stored) {
    const auto value = stored ? support::parse_unsigned_decimal(*stored) : std::nullopt;
    if (!value || *value > std::numeric_limits<std::uint32_t>::max()) return DEFAULT_MAX_ROWS;
    return clamp_max_rows(static_cast<std::uint32_t>(*value));
}

std::string running_executable() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return support::utf8_lossy(path.native());
}

namespace {

// Apart from load_mcp_settings, whose frame would otherwise keep the lookup's
// closure, a type without linkage, which a file compiled in one batch with
// others may not.
McpSettings settings_of(const store::Settings& stored) {
    auto value_of = [&stored](std::string_view key) -> std::optional<std::string_view> {
        auto found = stored.find(std::string(key));
        if (found == stored.end()) return std::nullopt;
        return found->second;
    };
    McpSettings settings;
    settings.connections = read_shared_ids(value_of(MCP_CONNECTIONS_KEY));
    settings.max_rows = read_max_rows(value_of(MCP_MAX_ROWS_KEY));
    settings.executable = running_executable();
    return settings;
}

} // namespace

asio::awaitable<std::expected<McpSettings, std::string>> load_mcp_settings(store::MetaStore& store) {
    ZC_CO_TRY(stored, store.settings());
    co_return settings_of(*stored);
}

asio::awaitable<std::expected<McpSettings, std::string>>
set_mcp_settings(store::MetaStore& store, std::vector<std::string> connections, std::uint32_t max_rows) {
    store::Settings pairs;
    pairs.emplace(MCP_CONNECTIONS_KEY, write_shared_ids(connections));
    pairs.emplace(MCP_MAX_ROWS_KEY, std::to_string(clamp_max_rows(max_rows)));
    ZC_CO_TRY(written, store.set_setting(std::move(pairs)));
    auto reading = load_mcp_settings(store);
    co_return co_await std::move(reading);
}

} // namespace zeradeza_client::mcp
