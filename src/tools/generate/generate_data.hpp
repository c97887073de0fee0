// Fills an existing table with made-up rows in one transaction; a
// single-column integer primary key continues after the largest value
// already there, up to the largest its type holds, the columns of a foreign
// key take keys their referenced table holds, and the rows never repeat one
// another's values on a unique key (unique_rows.hpp says which values).
#pragma once

#include "db/connection/broker.hpp"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <string>

namespace zeradeza_client::tools::generate {

// The count is clamped to 1..MAX_GENERATED_ROWS.
inline constexpr std::uint32_t MAX_GENERATED_ROWS = 1000000;
inline constexpr std::size_t GENERATE_BATCH_ROWS = 200;

struct GenerateRequest {
    std::string id;
    std::string database;
    std::string table;
    std::uint32_t count = 0;
    bool confirm_production = false;
};

// The rows the server reports inserted. Every statement is built before the
// first is sent; any failure rolls the whole run back, save in a table whose
// engine cannot roll back: it keeps the rows written before the failure, and
// the failure names the table, its engine and how many it kept. A foreign
// key that
// cannot be NULL and whose referenced table is empty refuses the run,
// naming that table, before anything is sent; so does a unique key that
// cannot take as many new rows as asked, or an integer key whose type has
// too few values left above its largest, naming the key.
asio::awaitable<std::expected<std::uint64_t, std::string>> generate_data(db::Broker& broker, GenerateRequest request);

} // namespace zeradeza_client::tools::generate
