#include "tools/subset/subset_filter.hpp"

#include "db/sqltext/sql_quote.hpp"
#include "sql/parse_one_statement.hpp"
#include "sql/printer.hpp"
#include "support/unicode_text.hpp"

#include <fmt/format.h>

#include <variant>

namespace zeradeza_client::tools::subset {

namespace {

std::string refusal(std::string_view table) {
    return fmt::format("The filter has to be a condition on `{}`, the part that follows WHERE — for example "
                       "`id = 4711` or `created_at >= '2024-01-01'`.",
                       table);
}

std::string select_where(std::string_view table, std::string_view condition) {
    return fmt::format("SELECT * FROM {} WHERE {}", db::quote_ident(table), condition);
}

// The WHERE expression of a statement that is one plain SELECT with a WHERE.
const sql::Expr* where_of(const sql::Statement& statement) {
    const auto* query = std::get_if<sql::Query>(&statement.node);
    if (query == nullptr || query->body.kind != sql::SetExprKind::Select || !query->body.select) return nullptr;
    return query->body.select->where.get();
}

// The condition `text` gives read by `quoting`.
std::expected<std::string, std::string> condition_as_read(const sql::Quoting& quoting, std::string_view table,
                                                          std::string_view text) {
    auto parsed = sql::parse_one_statement(quoting, select_where(table, text));
    if (!parsed) return std::unexpected(fmt::format("{} ({})", refusal(table), parsed.error()));
    const auto* where = where_of(*parsed);
    if (where == nullptr) return std::unexpected(refusal(table));

    // Whatever the filter carried besides the condition (ORDER BY, LIMIT,
    // locking clauses and the like) is lost when only the condition is
    // printed back, so the two statements then print differently.
    auto condition = sql::to_sql(*where);
    auto again = sql::parse_one_statement(quoting, select_where(table, condition));
    if (!again || sql::to_sql(*parsed) != sql::to_sql(*again)) return std::unexpected(refusal(table));
    return condition;
}

} // namespace

std::expected<std::optional<std::string>, std::string>
check_subset_filter(const sql::SessionReading& reading, std::string_view table, std::string_view filter) {
    auto text = support::trim_white_space(filter);
    while (text.ends_with(';'))
        text.remove_suffix(1);
    text = support::trim_white_space(text);
    if (text.starts_with("WHERE ") || text.starts_with("where ")) text = support::trim_white_space(text.substr(6));
    if (text.empty()) return std::optional<std::string>{};

    std::optional<std::string> condition;
    for (const auto& quoting : reading.possible(select_where(table, text))) {
        auto read = condition_as_read(quoting, table, text);
        if (!read) return std::unexpected(std::move(read.error()));
        if (condition && *condition != *read) return std::unexpected(refusal(table));
        condition = std::move(*read);
    }
    return condition;
}

} // namespace zeradeza_client::tools::subset
