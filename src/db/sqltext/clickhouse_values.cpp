// Types are read by their names: the type itself and the types it is made
// of, walked through the wrappers and containers that hold other types.
#include "db/sqltext/clickhouse_values.hpp"

#include "db/sqltext/sql_quote.hpp"
#include "db/sqltext/type_parts.hpp"
#include "support/unicode_text.hpp"

#include <algorithm>
#include <array>
#include <vector>

namespace zeradeza_client::db {
namespace {

// Deeper nesting than this comes from no real column; the type is then
// taken as what was read of it so far.
constexpr int MAX_TYPE_DEPTH = 32;

const Quoting& reader() {
    static const Quoting rule = Quoting::default_mode(model::Engine::ClickHouse);
    return rule;
}

bool one_of(std::string_view head, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), head) != names.end();
}

// A Tuple or Nested element "name Type" as its type; an unnamed element as
// it stands. A name may be quoted.
std::string_view element_type(std::string_view element) {
    element = support::trim_white_space(element);
    std::size_t name_end = reader().quoted_end(element, 0);
    if (name_end == 0) {
        while (name_end < element.size() && element[name_end] != '(' && element[name_end] != ' ' &&
               element[name_end] != '\t')
            ++name_end;
    }
    if (name_end >= element.size() || element[name_end] == '(') return element;
    const auto rest = support::trim_white_space(element.substr(name_end));
    return rest.empty() ? element : rest;
}

// The names of `type` and of every type it is made of, itself first.
void collect_heads(std::string_view type, std::vector<std::string>& heads, int depth) {
    if (depth > MAX_TYPE_DEPTH) return;
    const TypeParts parts = split_type(type, reader());
    heads.push_back(parts.head);
    if (!parts.well_formed || !parts.has_args) return;
    const std::string& head = parts.head;
    if (one_of(head, {"Nullable", "LowCardinality", "Array", "Map", "Variant"})) {
        for (const auto& arg : parts.args)
            collect_heads(arg, heads, depth + 1);
    } else if (one_of(head, {"Tuple", "Nested"})) {
        for (const auto& arg : parts.args)
            collect_heads(element_type(arg), heads, depth + 1);
    } else if (head == "SimpleAggregateFunction" && !parts.args.empty()) {
        collect_heads(parts.args.back(), heads, depth + 1);
    }
}

std::vector<std::string> heads_of(std::string_view type) {
    std::vector<std::string> heads;
    collect_heads(type, heads, 0);
    return heads;
}

bool holds(const std::vector<std::string>& heads, std::initializer_list<std::string_view> names) {
    return std::any_of(heads.begin(), heads.end(), [&](const std::string& head) { return one_of(head, names); });
}

// The type inside the wrappers that change how a value is stored, not what
// its cell shows.
std::string shown_head(std::string_view type) {
    TypeParts parts = split_type(type, reader());
    for (int depth = 0; depth < MAX_TYPE_DEPTH && parts.well_formed && parts.has_args && parts.tail.empty(); ++depth) {
        if (one_of(parts.head, {"Nullable", "LowCardinality"}) && parts.args.size() == 1) {
            parts = split_type(parts.args.front(), reader());
        } else if (parts.head == "SimpleAggregateFunction" && parts.args.size() == 2) {
            parts = split_type(parts.args.back(), reader());
        } else {
            break;
        }
    }
    return parts.head;
}

enum class CellText : std::uint8_t { Column, Json, JsonUnlessString, Text };

CellText cell_text(std::string_view type) {
    const std::string head = shown_head(type);
    if (head == "String") return CellText::Column;
    if (one_of(head, {"Array", "Tuple", "Map", "Nested", "JSON", "Object", "Point", "Ring", "Polygon", "MultiPolygon",
                      "LineString", "MultiLineString"}))
        return CellText::Json;
    if (one_of(head, {"Variant", "Dynamic"})) return CellText::JsonUnlessString;
    return CellText::Text;
}

} // namespace

ClickHouseOrder clickhouse_order(std::string_view type) {
    const auto heads = heads_of(type);
    if (holds(heads, {"Variant", "Dynamic"})) return ClickHouseOrder::Refused;
    if (holds(heads, {"AggregateFunction"})) return ClickHouseOrder::States;
    return ClickHouseOrder::Ordered;
}

std::string clickhouse_tiebreak(std::string_view type, std::string_view column_ref) {
    const auto heads = heads_of(type);
    const std::string column(column_ref);
    if (holds(heads, {"AggregateFunction"})) return "toString(" + column + ")";
    if (holds(heads, {"Variant", "Dynamic", "Map", "JSON", "Object"})) return "toJSONString(" + column + ")";
    return column;
}

std::string json_text_sql() {
    return "SELECT toString(count()) FROM system.functions WHERE name = 'toJSONString'";
}

bool cell_text_needs_json(std::string_view type) {
    const CellText text = cell_text(type);
    return text == CellText::Json || text == CellText::JsonUnlessString;
}

std::optional<std::string> clickhouse_cell_text(std::string_view type, std::string_view column_ref, JsonText json) {
    const std::string column(column_ref);
    switch (cell_text(type)) {
    case CellText::Column:
        return column;
    case CellText::Text:
        return "toString(" + column + ")";
    case CellText::Json:
        if (json == JsonText::Missing) return std::nullopt;
        return "toJSONString(" + column + ")";
    case CellText::JsonUnlessString:
        if (json == JsonText::Missing) return std::nullopt;
        // A NULL has no text to search; a string's cell is the string itself.
        return "multiIf(isNull(" + column + "), NULL, startsWith(toJSONString(" + column + "), '\"'), toString(" +
               column + "), toJSONString(" + column + "))";
    }
    return column;
}

} // namespace zeradeza_client::db
