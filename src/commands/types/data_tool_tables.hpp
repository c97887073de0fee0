// Wire description of what the data tools answer: the transfer report, the
// CSV import result, the column profile and the two sync results.
#pragma once

#include "tools/import/import_csv.hpp"
#include "tools/profile/column_profile.hpp"
#include "tools/sync/data_sync.hpp"
#include "tools/sync/structure_sync.hpp"
#include "tools/transfer/transfer.hpp"
#include "wire/type_table.hpp"

#include <string_view>
#include <tuple>

namespace zeradeza_client::wire {

// Gives the answers of the data tools their wire form: transfers, CSV imports, column profiles and
// the two kinds of sync. Larger records build on smaller ones, as a transfer report does on its
// per-table outcomes, and the smaller ones are described first. Every field is REQUIRED, which
// suits answers that a tool fills in rather than input a caller may shorten. The doc texts are
// data too, so their leading spaces and line breaks are part of the description.
template <> struct RecordTable<tools::transfer::TableResult> {
    using R = tools::transfer::TableResult;
    static constexpr std::string_view name = "TableResult";
    static constexpr std::string_view type_path = "zeradeza_client::tools::transfer::TableResult";
    static constexpr std::string_view doc = "Per-table outcome.";
    // The error sits in the per-table record, next to the row figure, so a problem with one table
    // can be told apart from the outcome of the others.
    static constexpr auto fields = std::tuple{
        field(&R::table, "table", REQUIRED, ""),
        field(&R::rows, "rows", REQUIRED, ""),
        field(&R::created, "created", REQUIRED, ""),
        field(&R::error, "error", REQUIRED, ""),
    };
};

template <> struct RecordTable<tools::transfer::TransferReport> {
    using R = tools::transfer::TransferReport;
    static constexpr std::string_view name = "TransferReport";
    static constexpr std::string_view type_path = "zeradeza_client::tools::transfer::TransferReport";
    static constexpr std::string_view doc = "Summary returned to the UI.";
    // The entries of tables are TableResult records, which is why that specialization stands above
    // this one.
    static constexpr auto fields = std::tuple{
        field(&R::tables, "tables", REQUIRED, ""),
        field(&R::total_rows, "total_rows", REQUIRED, ""),
    };
};

template <> struct RecordTable<tools::import::ImportResult> {
    using R = tools::import::ImportResult;
    static constexpr std::string_view name = "ImportResult";
    static constexpr std::string_view type_path = "zeradeza_client::tools::import::ImportResult";
    static constexpr std::string_view doc = "";
    // The two column lists split the CSV header. With a header of id, name, note and a table that
    // has id and name, mapped_columns holds id and name and ignored_columns holds note, so the
    // user can see which data was left out.
    static constexpr auto fields = std::tuple{
        field(&R::inserted, "inserted", REQUIRED, ""),
        field(&R::mapped_columns, "mapped_columns", REQUIRED, "Table columns matched from the CSV header."),
        field(&R::ignored_columns, "ignored_columns", REQUIRED,
              "CSV header columns with no matching table column (ignored)."),
    };
};

template <> struct RecordTable<tools::profile::TopValue> {
    using R = tools::profile::TopValue;
    static constexpr std::string_view name = "TopValue";
    static constexpr std::string_view type_path = "zeradeza_client::tools::profile::TopValue";
    static constexpr std::string_view doc = "";
    // Value and count travel together as one record, so the two cannot drift out of step as
    // parallel lists could.
    static constexpr auto fields = std::tuple{
        field(&R::value, "value", REQUIRED, ""),
        field(&R::count, "count", REQUIRED, ""),
    };
};

template <> struct RecordTable<tools::profile::ColumnProfile> {
    using R = tools::profile::ColumnProfile;
    static constexpr std::string_view name = "ColumnProfile";
    static constexpr std::string_view type_path = "zeradeza_client::tools::profile::ColumnProfile";
    static constexpr std::string_view doc = "";
    // When sampled is true, total is the scan limit and not the table's size, and the other
    // figures share that scope: a distinct of 40 then means 40 among the rows examined, and min or
    // max may be exceeded further on. The adjacent string pieces are joined by the compiler, while
    // the newline escapes inside them remain as real line breaks.
    static constexpr auto fields = std::tuple{
        field(&R::column, "column", REQUIRED, ""),
        field(&R::total, "total", REQUIRED, " Rows examined (equals [`SAMPLE_LIMIT`] when `sampled` is true)."),
        field(&R::sampled, "sampled", REQUIRED,
              " True when the table exceeded the scan budget, so these figures describe\n the first "
              "[`SAMPLE_LIMIT`] rows rather than the whole table."),
        field(&R::elapsed_ms, "elapsed_ms", REQUIRED,
              " How long the profile took. Shown so the cost of a full scan is visible\n rather than guessed at — "
              "the figure is what tells you whether asking for\n the whole column again is reasonable."),
        field(&R::non_null, "non_null", REQUIRED, ""),
        field(&R::nulls, "nulls", REQUIRED, ""),
        field(&R::distinct, "distinct", REQUIRED, ""),
        field(&R::min, "min", REQUIRED, ""),
        field(&R::max, "max", REQUIRED, ""),
        field(&R::top, "top", REQUIRED, ""),
    };
};

template <> struct RecordTable<tools::sync::SyncResult> {
    using R = tools::sync::SyncResult;
    static constexpr std::string_view name = "SyncResult";
    static constexpr std::string_view type_path = "zeradeza_client::tools::sync::SyncResult";
    static constexpr std::string_view doc = " Result of a compare (and optional apply).";
    // The length of statements is not the number of runnable statements, because comment lines
    // share the list: two executable lines and one comment make three entries.
    static constexpr auto fields = std::tuple{
        field(&R::statements, "statements", REQUIRED, " Generated statements (executable lines) and `--` comments."),
        field(&R::applied, "applied", REQUIRED, " Statements actually run (when applying)."),
        field(&R::errors, "errors", REQUIRED, ""),
    };
};

template <> struct RecordTable<tools::sync::DataSyncResult> {
    using R = tools::sync::DataSyncResult;
    static constexpr std::string_view name = "DataSyncResult";
    static constexpr std::string_view type_path = "zeradeza_client::tools::sync::DataSyncResult";
    static constexpr std::string_view doc = "";
    // Take the total from statement_count, not from the length of statements. If 5000 statements
    // were generated and the preview limit is lower, the count says 5000 while the list stops at
    // the limit. SyncResult has no such count, so code shared between the two results cannot rely
    // on it.
    static constexpr auto fields = std::tuple{
        field(&R::statements, "statements", REQUIRED,
              " A bounded preview of the generated SQL (see [`PREVIEW_LIMIT`]); the full\n set is executed but never "
              "shipped to the UI, which only renders a slice."),
        field(&R::statement_count, "statement_count", REQUIRED,
              " Total statements generated, even when `statements` is truncated."),
        field(&R::inserts, "inserts", REQUIRED, ""),
        field(&R::updates, "updates", REQUIRED, ""),
        field(&R::deletes, "deletes", REQUIRED, ""),
        field(&R::applied, "applied", REQUIRED, ""),
        field(&R::errors, "errors", REQUIRED, ""),
    };
};

} // namespace zeradeza_client::wire
