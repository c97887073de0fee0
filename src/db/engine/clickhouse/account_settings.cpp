/*
 * Builds the one settings read and turns its rows into four yes-or-no answers. SettingRows looks
 * up the column positions once by header name, then scans the rows for each setting asked about.
 * The SQL's name list and the constants below must stay in step: a setting left out of the read
 * has no row and so counts as refused.
 */
#include "db/engine/clickhouse/account_settings.hpp"

#include "support/decimal_cell.hpp"

#include <optional>

namespace zeradeza_client::db::clickhouse {
namespace {

constexpr std::string_view READONLY = "readonly";
constexpr std::string_view EXECUTION_TIME = "max_execution_time";
constexpr std::string_view RESULT_ROWS = "max_result_rows";
constexpr std::string_view OVERFLOW_MODE = "result_overflow_mode";
constexpr std::string_view QUOTE_DENORMALS = "output_format_json_quote_denormals";

enum class Kind { Number, Text };

// Keeps a reference to the rows it is built from, so they must outlive it.
class SettingRows {
public:
    explicit SettingRows(const model::QueryRows& rows)
        : m_rows(rows), m_name(column("name")), m_value(column("value")), m_constant(column("readonly")),
          m_min(column("min")), m_max(column("max")) {}

    // The profile's readonly level; an unreadable one counts as the
    // strictest, which refuses every setting.
    std::uint64_t level() const {
        // A missing row, a missing value column, a null and a text that does not parse all end at
        // 1.
        const auto* row = find(READONLY);
        const auto value = row ? cell(*row, m_value) : std::nullopt;
        const auto parsed = value ? support::parse_unsigned_decimal(*value) : std::nullopt;
        return parsed.value_or(1);
    }

    bool accepts(std::string_view setting, Kind kind) const {
        const auto* row = find(setting);
        if (row == nullptr) return false;
        const auto readonly = level();
        if (readonly == 1 || (readonly >= 2 && setting == READONLY)) return false;
        // On a server without this column the cell is null, which is not equal to "1", so the
        // setting passes.
        if (cell(*row, m_constant) == "1") return false;
        // The bound itself is not compared: a "max" of 60 refuses max_execution_time even for a
        // wish of 30.
        if (kind == Kind::Number && (bounded(*row, m_min) || bounded(*row, m_max))) return false;
        return true;
    }

private:
    std::optional<std::size_t> column(std::string_view name) const {
        for (std::size_t i = 0; i < m_rows.columns.size(); ++i) {
            if (m_rows.columns[i] == name) return i;
        }
        return std::nullopt;
    }

    static model::Cell cell(const model::Row& row, std::optional<std::size_t> at) {
        if (!at || *at >= row.size()) return std::nullopt;
        return row[*at];
    }

    static bool bounded(const model::Row& row, std::optional<std::size_t> at) {
        const auto bound = cell(row, at);
        // A null cell and an empty text both mean no bound.
        return bound && !bound->empty();
    }

    const model::Row* find(std::string_view setting) const {
        for (const auto& row : m_rows.rows) {
            if (cell(row, m_name) == setting) return &row;
        }
        return nullptr;
    }

    // Must stay the first member: the initialisers of the positions below call column(), which
    // reads it.
    const model::QueryRows& m_rows;
    std::optional<std::size_t> m_name;
    std::optional<std::size_t> m_value;
    std::optional<std::size_t> m_constant;
    std::optional<std::size_t> m_min;
    std::optional<std::size_t> m_max;
};

} // namespace

std::string_view account_settings_sql() {
    return "SELECT * FROM system.settings WHERE name IN ('readonly', 'max_execution_time', 'max_result_rows', "
           "'result_overflow_mode', 'output_format_json_quote_denormals')";
}

AccountSettings account_settings_from(const model::QueryRows& rows) {
    const SettingRows settings(rows);
    return AccountSettings{
        .quote_denormals = settings.accepts(QUOTE_DENORMALS, Kind::Text),
        .execution_time = settings.accepts(EXECUTION_TIME, Kind::Number),
        .result_rows = settings.accepts(RESULT_ROWS, Kind::Number) && settings.accepts(OVERFLOW_MODE, Kind::Text),
        .readonly = settings.accepts(READONLY, Kind::Number),
    };
}

} // namespace zeradeza_client::db::clickhouse
