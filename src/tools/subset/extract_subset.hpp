// Slice extraction: the rows of one start table that match a condition,
// every row they reference, and on request the rows that reference them,
// written as a new SQLite file or SQL script. The source is only read.
#pragma once

#include "db/connection/broker.hpp"
#include "db/connection/open_conn.hpp"
#include "tools/subset/subset_report.hpp"
#include "tools/subset/subset_spec.hpp"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace zeradeza_client::tools::subset {

// Most start rows; a limit of 0 reads one.
inline constexpr std::uint32_t MAX_START_ROWS = 100000;

// "sqlite" or "sql".
std::string_view subset_extension(SubsetFormat format);

// The query of the start rows: "SELECT {select} FROM {table} [WHERE
// {condition}] LIMIT {limit}" with the limit clamped to 1..MAX_START_ROWS.
std::string start_rows_sql(model::Engine engine, std::string_view database, std::string_view table,
                           const std::optional<std::string>& condition, std::uint32_t limit,
                           std::string_view select = "*");

// The whole extraction from `conn` into the new file `path`. Everything is
// checked and read before the file is created; a failure leaves no file
// behind, and a file this did not create is never removed. `broker` serves
// the SQLite file's own connection.
asio::awaitable<std::expected<SubsetReport, std::string>>
run_subset(db::Broker& broker, db::OpenConn conn, std::string database, SubsetSpec spec, std::filesystem::path path);

// The command's work: the open connection of `id`, the database (the
// connection's own when `database` is blank), a new name in the Downloads
// folder, then run_subset.
asio::awaitable<std::expected<SubsetReport, std::string>> extract_subset(db::Broker& broker, std::string id,
                                                                         std::string database, SubsetSpec spec);

} // namespace zeradeza_client::tools::subset
