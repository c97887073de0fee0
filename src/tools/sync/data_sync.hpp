// Compares the rows of one table on two connections, matched by a
// single-column primary key and compared as text (with each value's class
// where a SQLite column keeps it, so the integer 10 and the text '10' are
// two keys and two values), and writes the script that makes the target's
// rows equal to the source's; optionally applies it in one transaction.
// Values are read as stored, so a SQLite blob or a text that is not UTF-8
// is compared, and named as a key, by its bytes and class. Source rows that
// the target's key would hold as one, and a value a target column cannot
// hold (a blob in a MariaDB text column), are refused, the value by its
// column and row, before anything is written. Both sides are read whole, so
// each is bounded. Of the columns the target's server writes itself, a
// generated one is never written, and one stamped on UPDATE is assigned the
// source's value in every UPDATE, so the row does not end with the time of
// the sync.
#pragma once

#include "db/connection/broker.hpp"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace zeradeza_client::tools::sync {

// Statements sent back for the preview; the whole script is applied.
inline constexpr std::size_t PREVIEW_LIMIT = 500;
// Rows each side may have.
inline constexpr std::uint64_t MAX_SYNC_ROWS = 100000;

struct DataSyncResult {
    // The first PREVIEW_LIMIT statements of the script.
    std::vector<std::string> statements;
    // Statements in the whole script.
    std::int64_t statement_count = 0;
    std::int64_t inserts = 0;
    std::int64_t updates = 0;
    std::int64_t deletes = 0;
    // Statements run in a committed transaction, or those a target whose
    // engine cannot roll back kept of a failed one; 0 when nothing was
    // applied.
    std::uint64_t applied = 0;
    // Empty, or the one error of a failed apply.
    std::vector<std::string> errors;

    bool operator==(const DataSyncResult&) const = default;
};

struct DataSyncRequest {
    std::string source_id;
    std::string source_db;
    std::string target_id;
    std::string target_db;
    std::string table;
    bool include_deletes = false;
    bool apply = false;
    bool confirm_production = false;
};

// A statement that fails while applying rolls everything back and is
// reported in `errors` (with `applied` 0); the call itself still answers.
// A target table whose engine cannot roll back keeps the statements that
// ran before: `applied` counts them, and the error names the table and its
// engine.
asio::awaitable<std::expected<DataSyncResult, std::string>> run_data_sync(db::Broker& broker, DataSyncRequest request);

} // namespace zeradeza_client::tools::sync
