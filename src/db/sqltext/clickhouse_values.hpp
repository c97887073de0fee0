// What a ClickHouse server can do with the values of a column, by the
// column's type: whether it orders and compares them, and the expressions
// that order its rows and search its cells the same way on every server.
//
// Servers since 24 refuse Variant and Dynamic values, and any type that
// holds them (Array(Variant(…)), a Tuple with a Dynamic element), in ORDER
// BY, GROUP BY, MIN and MAX; they count them, distinct ones too. An
// AggregateFunction column holds partial aggregation states, which every
// server groups and counts by their bytes but none orders or compares. Map,
// JSON and the older Object('json') order on today's servers but not on
// every server that has them, so rows are ordered on them by their text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zeradeza_client::db {

// How a server treats the values of one column type.
enum class ClickHouseOrder : std::uint8_t {
    // Ordered, grouped and compared.
    Ordered,
    // AggregateFunction states (or a type holding them): grouped and counted
    // by their bytes, never ordered or compared.
    States,
    // Variant or Dynamic (or a type holding them): only counted.
    Refused,
};

// `type` as the server spells it (system.columns, a result's meta); a type
// that cannot be read is taken as ordered, and the server has the last word.
ClickHouseOrder clickhouse_order(std::string_view type);

// Whether a server asked to sort by a column of `type` does so.
inline bool clickhouse_sorts(std::string_view type) {
    return clickhouse_order(type) == ClickHouseOrder::Ordered;
}

// The ORDER BY item that orders rows on the column `column_ref` (quoted) of
// `type` on every server, such that two rows tie only where the column's
// cells show the same text: the column itself, a state by its bytes
// (toString), and a Map, JSON, Object, Variant or Dynamic value (or a type
// holding one) by its JSON text (toJSONString), which also tells a Variant's
// 1 from its '1'.
std::string clickhouse_tiebreak(std::string_view type, std::string_view column_ref);

// Whether the server has toJSONString (ClickHouse 21.7 and later; Debian's
// 18.16 has not), which writes a value as its cell shows it.
enum class JsonText : std::uint8_t { Available, Missing };

// The statement whose one cell is "1" when the server has toJSONString, "0"
// when it has not.
std::string json_text_sql();

// Whether searching the cells of `type` needs toJSONString.
bool cell_text_needs_json(std::string_view type);

// The expression whose text is what a cell of the column `column_ref`
// (quoted) of `type` shows, for LIKE, which ClickHouse has for strings
// only: the column itself for a String; the JSON text of an Array, Tuple,
// Map, Nested, JSON, Object or geometry value, as the cell shows it; the
// JSON text of a Variant or Dynamic value unless it is a string, which the
// cell shows as it stands; toString of anything else. Nothing when the text
// needs toJSONString and `json` says the server lacks it.
std::optional<std::string> clickhouse_cell_text(std::string_view type, std::string_view column_ref, JsonText json);

} // namespace zeradeza_client::db
