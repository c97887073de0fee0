// Wire description of the write-impact estimate that the write confirmation
// shows before a production write runs.
#pragma once

#include "tools/impact/write_impact.hpp"
#include "wire/type_table.hpp"

#include <string_view>
#include <tuple>

namespace zeradeza_client::wire {

// Gives the estimate shown before a production write its wire form, one record per statement. It
// combines the count of affected rows with a small sample and an explanation, so that the user can
// judge the write before confirming it.
template <> struct RecordTable<tools::impact::WriteImpact> {
    using R = tools::impact::WriteImpact;
    static constexpr std::string_view name = "WriteImpact";
    static constexpr std::string_view type_path = "zeradeza_client::tools::impact::WriteImpact";
    static constexpr std::string_view doc = "What one write statement will touch.";
    // An absent rows means unknown and must not be shown as 0, which would say that the write
    // touches nothing; note then gives the reason. The cells in sample make sense only alongside
    // columns, which names them.
    static constexpr auto fields = std::tuple{
        field(&R::statement, "statement", REQUIRED, "The statement as it will run."),
        field(&R::verb, "verb", REQUIRED,
              "`UPDATE`, `DELETE`, `TRUNCATE` or `DROP TABLE` when counted; otherwise the statement's leading "
              "keyword."),
        field(&R::table, "table", REQUIRED, "The table it targets, as written in the statement."),
        field(&R::rows, "rows", REQUIRED,
              "Rows it would touch right now; `None` when counting failed or was not attempted (see `note`)."),
        field(&R::whole_table, "whole_table", REQUIRED, "No `WHERE`: every row in the table."),
        field(&R::columns, "columns", REQUIRED, "Column names for `sample`."),
        field(&R::sample, "sample", REQUIRED, "A few of the rows it would touch."),
        field(&R::note, "note", REQUIRED, "Why there is no count, or a caveat on the one there is."),
    };
};

} // namespace zeradeza_client::wire
