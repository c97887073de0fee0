// Wire description of the result set every run of a script answers.
#pragma once

#include "tools/query/result_set.hpp"
#include "wire/type_table.hpp"

#include <string_view>
#include <tuple>

namespace zeradeza_client::wire {

// Gives the result of one statement its wire form. A script with several statements yields several
// such records, each carrying its own text, timing and outcome, so a result can be matched to its
// statement without relying on position.
template <> struct RecordTable<tools::query::ResultSet> {
    using R = tools::query::ResultSet;
    static constexpr std::string_view name = "ResultSet";
    static constexpr std::string_view type_path = "zeradeza_client::tools::query::ResultSet";
    static constexpr std::string_view doc = "One result set produced by a single statement.";
    // An absent rows_affected marks a read, while 0 is a write that matched nothing, so the two
    // must stay distinct. When truncated is true, the length of rows is the cap and not the size
    // of the full result.
    static constexpr auto fields = std::tuple{
        field(&R::statement, "statement", REQUIRED, "The statement text this result came from (trimmed)."),
        field(&R::columns, "columns", REQUIRED, "Column names in order."),
        field(&R::column_types, "column_types", REQUIRED, "Column SQL type names (e.g. `INT`, `VARCHAR`, `DATETIME`)."),
        field(&R::rows, "rows", REQUIRED, "Row-major cells; `None` is SQL NULL."),
        field(&R::rows_affected, "rows_affected", REQUIRED, "Rows affected for writes (`None` for reads)."),
        field(&R::elapsed_ms, "elapsed_ms", REQUIRED, "Server round-trip in milliseconds."),
        field(&R::truncated, "truncated", REQUIRED, "True if the result was clipped at [`MAX_ROWS`]."),
        field(&R::kind, "kind", REQUIRED, "Classification used for the safety rails."),
    };
};

} // namespace zeradeza_client::wire
