#include "tools/browse/filter_terms.hpp"

#include "db/sqltext/clickhouse_values.hpp"
#include "db/sqltext/column_writer.hpp"
#include "db/sqltext/sql_quote.hpp"

#include <fmt/format.h>

#include <array>
#include <utility>

namespace zeradeza_client::tools::browse {
namespace {

// The six comparisons with the SQL operator each stands for.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> COMPARISONS = {{
    {"eq", "="},
    {"ne", "<>"},
    {"lt", "<"},
    {"le", "<="},
    {"gt", ">"},
    {"ge", ">="},
}};

// The type inside ClickHouse's Nullable(...) and LowCardinality(...) wrappers.
std::string_view unwrapped_type(std::string_view type) {
    for (bool again = true; again;) {
        again = false;
        for (std::string_view wrapper : {"Nullable(", "LowCardinality("}) {
            if (type.starts_with(wrapper) && type.ends_with(')')) {
                type = type.substr(wrapper.size(), type.size() - wrapper.size() - 1);
                again = true;
            }
        }
    }
    return type;
}

// The column as LIKE searches it: ClickHouse has LIKE for strings only, so
// every other type is searched in the text its cell shows; a column whose
// text the server cannot write is refused.
std::expected<std::string, std::string> searched_column(model::Engine engine, const std::string& column,
                                                        const std::string& name,
                                                        const std::vector<db::catalog::ColumnInfo>& columns,
                                                        db::JsonText json) {
    if (engine != model::Engine::ClickHouse) return column;
    for (const auto& known : columns) {
        if (known.name != name) continue;
        if (auto text = db::clickhouse_cell_text(known.data_type, column, json)) return *text;
        return std::unexpected(fmt::format("`{}` ({}) cannot be searched on this server: it cannot write the text "
                                           "that the column's cells show.",
                                           name, known.data_type));
    }
    return column;
}

// The term of one filter: nothing for a filter that cannot be used, or the
// failure of a value the column cannot be compared with. `cast_types`
// names, per column, the type a compared value is cast to.
using Term = std::expected<std::optional<std::string>, std::string>;

Term filter_term(const db::Quoting& quoting, const Filter& filter,
                 const std::vector<db::catalog::ColumnInfo>& cast_types,
                 const std::vector<db::catalog::ColumnInfo>& columns, db::JsonText json) {
    const model::Engine engine = quoting.engine();
    if (filter.column.empty()) return std::nullopt;
    const std::string column = db::quote_ident(engine, filter.column);
    for (const auto& [op, sql_op] : COMPARISONS) {
        if (filter.op != op) continue;
        const auto writer = db::column_writer(quoting, filter.column, columns);
        // Equal to a cell that shows the value, in any class the column may
        // hold it in: SQLite converts neither side where the column keeps
        // each value's class. Ordering follows the column's own order, the
        // page's.
        if (op == "eq" || op == "ne") {
            auto literals = writer.equal_literals(filter.value);
            if (!literals) return std::unexpected(std::move(literals.error()));
            if (literals->size() > 1) {
                std::string list;
                for (const auto& literal : *literals)
                    list += (list.empty() ? "" : ", ") + literal;
                return column + (op == "eq" ? " IN (" : " NOT IN (") + list + ")";
            }
        }
        auto compared = writer.literal(filter.value, db::ValueUse::Compare);
        if (!compared) return std::unexpected(std::move(compared.error()));
        std::string operand = std::move(*compared);
        for (const auto& cast : cast_types) {
            if (filter.value && cast.name == filter.column) {
                operand = "CAST(" + operand + ", " + db::sql_literal(quoting, cast.data_type) + ")";
                break;
            }
        }
        return column + " " + std::string(sql_op) + " " + operand;
    }
    if (filter.op == "starts" || filter.op == "contains") {
        auto searched = searched_column(engine, column, filter.column, columns, json);
        if (!searched) return std::unexpected(std::move(searched.error()));
        return *searched + " LIKE " + like_literal(quoting, filter.value, filter.op == "starts" ? "{}%" : "%{}%");
    }
    if (filter.op == "isnull") return column + " IS NULL";
    if (filter.op == "notnull") return column + " IS NOT NULL";
    return std::nullopt;
}

Terms terms_of(const db::Quoting& quoting, const std::vector<Filter>& filters,
               const std::vector<db::catalog::ColumnInfo>& cast_types,
               const std::vector<db::catalog::ColumnInfo>& columns, db::JsonText json) {
    std::vector<std::string> terms;
    for (const auto& filter : filters) {
        auto term = filter_term(quoting, filter, cast_types, columns, json);
        if (!term) return std::unexpected(std::move(term.error()));
        if (*term) terms.push_back(std::move(**term));
    }
    return terms;
}

} // namespace

Terms filter_terms(const db::Quoting& quoting, const std::vector<Filter>& filters,
                   const std::vector<db::catalog::ColumnInfo>& columns, db::JsonText json) {
    return terms_of(quoting, filters, {}, columns, json);
}

Terms older_clickhouse_filter_terms(const db::Quoting& quoting, const std::vector<Filter>& filters,
                                    const std::vector<db::catalog::ColumnInfo>& columns, db::JsonText json) {
    std::vector<db::catalog::ColumnInfo> numeric;
    for (const auto& column : columns)
        if (db::is_numeric_type(unwrapped_type(column.data_type))) numeric.push_back(column);
    return terms_of(quoting, filters, numeric, columns, json);
}

std::string like_literal(const db::Quoting& quoting, const std::optional<std::string>& value,
                         std::string_view pattern) {
    const model::Engine engine = quoting.engine();
    std::string escaped;
    if (value) {
        escaped.reserve(value->size());
        for (char c : *value) {
            if (c == '%' || c == '_' || c == '\\') escaped += '\\';
            escaped += c;
        }
    }
    std::string filled(pattern);
    if (auto at = filled.find("{}"); at != std::string::npos) filled.replace(at, 2, escaped);
    std::string literal = db::sql_literal(quoting, filled);
    if (engine == model::Engine::ClickHouse) return literal;
    // One backslash, written as the session reads a literal.
    return literal + " ESCAPE " + db::sql_literal(quoting, "\\");
}

} // namespace zeradeza_client::tools::browse
