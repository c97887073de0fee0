/*
 * Writes the pieces of a query that pages through a table by a key: the index hint, the order, and
 * the condition that starts a page past the last row read. The order and the condition both follow
 * the direction of each part, so they need the same parts in the same sequence. The row-value form
 * takes its one operator from the first part, so it relies on seeks_keyset having answered true.
 */
#include "db/sqltext/keyset_sql.hpp"

#include <algorithm>

namespace zeradeza_client::db {

namespace {

// Both comparisons are strict, so the cursor row itself is not read again.
std::string_view after_operator(bool descending) {
    return descending ? " < " : " > ";
}

} // namespace

bool seeks_keyset(const Quoting& quoting, std::span<const KeysetPart> parts) {
    if (parts.empty()) return false;
    switch (model::engine_family(quoting.engine())) {
    case model::EngineFamily::MySqlWire:
        return true;
    case model::EngineFamily::Sqlite:
        return std::all_of(parts.begin(), parts.end(),
                           [&](const KeysetPart& part) { return part.descending == parts.front().descending; });
    case model::EngineFamily::ClickHouse:
        return false;
    }
    return false;
}

std::string keyset_index_hint(const Quoting& quoting, std::string_view index) {
    if (index.empty() || !model::is_mysql_wire(quoting.engine())) return {};
    return " FORCE INDEX (" + quote_ident(quoting.engine(), index) + ")";
}

std::string keyset_order(const Quoting& quoting, std::span<const KeysetPart> parts) {
    std::string order;
    for (const auto& part : parts) {
        order += order.empty() ? " ORDER BY " : ", ";
        order += quote_ident(quoting.engine(), part.column);
        if (part.descending) order += " DESC";
    }
    return order;
}

std::string keyset_after(const Quoting& quoting, std::span<const KeysetPart> parts,
                         std::span<const std::string> literals) {
    const auto engine = quoting.engine();
    // Surplus parts or literals are ignored, which keeps the indexing of both spans in range.
    const auto count = std::min(parts.size(), literals.size());
    if (count == 0) return {};
    if (count == 1)
        return quote_ident(engine, parts[0].column) + std::string(after_operator(parts[0].descending)) + literals[0];
    if (model::engine_family(engine) == model::EngineFamily::Sqlite) {
        std::string names;
        std::string values;
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0) {
                names += ", ";
                values += ", ";
            }
            names += quote_ident(engine, parts[i].column);
            values += literals[i];
        }
        return "(" + names + ")" + std::string(after_operator(parts[0].descending)) + "(" + values + ")";
    }
    // One term per part: the parts before it equal, this one past the cursor.
    std::string condition;
    // For a rising and b falling with literals 5 and 7, the first pass gives a > 5 and the second
    // (a = 5 AND b < 7), joined by OR.
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) condition += " OR ";
        std::string term;
        for (std::size_t j = 0; j < i; ++j)
            term += quote_ident(engine, parts[j].column) + " = " + literals[j] + " AND ";
        term += quote_ident(engine, parts[i].column) + std::string(after_operator(parts[i].descending)) + literals[i];
        condition += i == 0 ? term : "(" + term + ")";
    }
    // The ORs stand without outer parentheses, so a caller that adds another condition with AND
    // must wrap this text first.
    return condition;
}

} // namespace zeradeza_client::db
