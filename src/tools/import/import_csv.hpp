// Inserts the rows of a CSV text into an existing table: the header's names
// are matched to the table's columns without regard to ASCII case, unmatched
// names (and those of generated columns, which take no value) are ignored
// and reported, and every row goes in within one transaction.
#pragma once

#include "db/connection/broker.hpp"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace zeradeza_client::tools::import {

// Rows per INSERT statement.
inline constexpr std::size_t IMPORT_BATCH_ROWS = 200;

struct ImportResult {
    // Data rows read and inserted.
    std::uint64_t inserted = 0;
    // For every matched header name, in CSV order, the column as the table writes it.
    std::vector<std::string> mapped_columns;
    // Header names without a matching column, as the CSV writes them.
    std::vector<std::string> ignored_columns;

    bool operator==(const ImportResult&) const = default;
};

struct ImportRequest {
    std::string id;
    std::string database;
    std::string table;
    std::string csv;
    bool has_header = false;
    bool confirm_production = false;
};

// Nothing is written unless every statement succeeds, save into a table
// whose engine cannot roll back: it keeps the rows written before a failure,
// and the failure names the table, its engine and how many it kept. A CSV of
// only a header answers 0 rows without touching the server.
asio::awaitable<std::expected<ImportResult, std::string>> import_csv(db::Broker& broker, ImportRequest request);

} // namespace zeradeza_client::tools::import
