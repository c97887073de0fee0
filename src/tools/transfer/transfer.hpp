// Copies whole tables from a database of one open connection into a database
// of another, page by page, in the order the target's foreign keys ask for:
// referenced tables first, and emptied last. Each table is copied on its
// own, every row of it once, as the source held it when its copy began; its
// rows arrive in one transaction or not at all, except tables whose
// references form a cycle, which arrive together; a table that fails is
// reported while the others go on. A target table whose engine cannot roll
// back keeps the rows written before a failure (and its clearing): its
// error names the table, its engine and what it kept. Every column is read by name, those that
// SELECT * leaves out too. A column the target generates is never written:
// the target computes its values, and a table it creates keeps the source's
// generated columns generated. A table it creates keeps INVISIBLE columns
// invisible where the target has the mark, and a MariaDB table WITH SYSTEM
// VERSIONING versioned where the target keeps row versions: its current
// rows arrive, each version starting at the copy, as when mariadb-dump's
// output is loaded; elsewhere its ROW START and ROW END columns are
// ordinary ones holding their values.
// A MariaDB sequence, which the catalogue lists among the tables, is carried
// as a sequence, before the tables, where the target's engine has them, and
// is refused by name where it has none; no table's rows go into a sequence.
#pragma once

#include "db/connection/broker.hpp"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace zeradeza_client::tools::transfer {

// Rows per page read from the source and per INSERT into the target.
inline constexpr std::uint64_t PAGE_ROWS = 500;

// The outcome of one table.
struct TableResult {
    std::string table;
    // Rows copied. For a table that failed, the rows its target kept all
    // the same: 0 unless its engine cannot roll back.
    std::uint64_t rows = 0;
    // The CREATE ran and the copy then succeeded.
    bool created = false;
    // None on success.
    std::optional<std::string> error;

    bool operator==(const TableResult&) const = default;
};

// For test failure messages.
void PrintTo(const TableResult& result, std::ostream* out);

struct TransferReport {
    // One entry per table, in the order copied.
    std::vector<TableResult> tables;
    // Rows the copy left on the target: those of the tables that succeeded,
    // and those that failed tables kept.
    std::uint64_t total_rows = 0;

    bool operator==(const TransferReport&) const = default;
};

struct TransferRequest {
    std::string source_id;
    std::string source_db;
    std::string target_id;
    std::string target_db;
    // Empty: every base table of the source database, views left out. Each
    // table is copied once, wherever the target's foreign keys place it.
    std::vector<std::string> tables;
    bool create_tables = false;
    bool truncate_target = false;
    bool confirm_production = false;
};

// Fails as a whole only when a side is not open, the target's write guard
// refuses, or the source's table list or the target's foreign keys cannot
// be read; every other failure belongs to tables of the report.
asio::awaitable<std::expected<TransferReport, std::string>> transfer_data(db::Broker& broker, TransferRequest request);

} // namespace zeradeza_client::tools::transfer
