// What each write statement of a script would touch right now: the preview
// shown before the user confirms a write on a production connection. Counts
// and samples run read-only (see run_count.hpp) under a short time limit;
// every statement that cannot be measured says why in its note.
#pragma once

#include "db/connection/open_conn.hpp"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::db {
class Broker;
}

namespace zeradeza_client::tools::impact {

struct WriteImpact {
    std::string statement;
    std::string verb;
    std::optional<std::string> table;
    std::optional<std::uint64_t> rows;
    bool whole_table = false;
    std::vector<std::string> columns;
    std::vector<std::vector<std::optional<std::string>>> sample;
    std::optional<std::string> note;

    bool operator==(const WriteImpact&) const = default;
};

inline constexpr std::string_view NOTE_COUNT_UNREADABLE = "The count came back unreadable.";

// The connection's statement timeout when it is 1 to 4 seconds, else 5.
std::uint32_t count_time_limit(std::uint32_t statement_timeout_secs);

// The first cell of a COUNT: trimmed, an optional "+" and decimal digits
// that fit in 64 bits; nothing otherwise.
std::optional<std::uint64_t> read_count(const std::optional<std::string>& cell);

// One entry per plan of every statement of `sql` that is neither a read nor
// a session statement, in script order. `database` blank means the
// connection's own. Never fails: problems become notes.
asio::awaitable<std::vector<WriteImpact>> estimate_write_impact(db::OpenConn conn, std::string sql,
                                                                std::string database);

// The command body: the open connection `id` (or "no open connection with
// id '{}'"), then estimate_write_impact.
asio::awaitable<std::expected<std::vector<WriteImpact>, std::string>>
write_impact(db::Broker& broker, std::string id, std::string sql, std::string database);

} // namespace zeradeza_client::tools::impact
