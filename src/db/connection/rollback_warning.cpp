// Reading a rollback's warning that some changes stayed.
#include "db/connection/rollback_warning.hpp"

#include "db/engine/mysql/cells.hpp"

#include <string_view>

namespace zeradeza_client::db {

namespace {

// ER_WARNING_NOT_COMPLETE_ROLLBACK, as SHOW WARNINGS writes its code.
constexpr std::string_view KEPT_BY_ROLLBACK = "1196";

// SHOW WARNINGS' columns: Level, Code, Message.
constexpr std::size_t CODE = 1;
constexpr std::size_t MESSAGE = 2;

} // namespace

asio::awaitable<std::expected<std::optional<RollbackWarning>, std::string>>
rollback_warning(mysql::MySqlSession& session) {
    if (session.warning_count() == 0) co_return std::nullopt;
    auto reading = session.fetch_all("SHOW WARNINGS");
    auto warnings = co_await std::move(reading);
    if (!warnings) co_return std::unexpected(db_error_text(warnings.error()));
    const auto rows = mysql::mysql_result_set(*warnings, CellForm::Shown);
    for (const auto& row : rows.rows) {
        if (row.size() <= MESSAGE || row[CODE] != KEPT_BY_ROLLBACK) continue;
        co_return RollbackWarning{std::string(KEPT_BY_ROLLBACK), row[MESSAGE].value_or(std::string())};
    }
    co_return std::nullopt;
}

} // namespace zeradeza_client::db
