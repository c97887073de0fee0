// MariaDB's sequences, which its catalogue lists among the tables: a
// sequence is an object of one row that holds its definition and how far it
// has counted, and a row written into it overwrites that state. Which
// objects of a database are sequences, what one holds, and the statements
// that make it again on another connection, as mariadb-dump writes them.
#pragma once

#include "db/connection/open_conn.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "model/conn_config.hpp"

#include <asio/awaitable.hpp>

#include <expected>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace zeradeza_client::db::catalog {

// Whether databases of `engine` can hold a sequence; of the engines served,
// only MariaDB's can.
bool holds_sequences(model::Engine engine);

// The statement that names the sequences of `database`; none where the
// engine lists no sequence among its tables (SQLite, ClickHouse).
std::optional<std::string> sequences_sql(const Quoting& quoting, std::string_view database);

// The names of the sequences of `database`; empty, with nothing sent, on an
// engine that lists none. Fails with the catalogue statement's error.
asio::awaitable<std::expected<std::set<std::string>, std::string>> fetch_sequences(OpenConn conn, std::string database);

// One sequence's definition and state, as its row holds them; every value
// is the decimal text of an integer.
struct SequenceState {
    // The next value the sequence hands out once its cached values are
    // gone (after a restart of the server, too); never one it has handed out.
    std::string next_not_cached;
    std::string minimum;
    std::string maximum;
    std::string start;
    std::string increment;
    std::string cache;
    bool cycle = false;
    // How many times a cycling sequence has started again from its minimum.
    std::string cycle_count;

    bool operator==(const SequenceState&) const = default;
};

// The row of the sequence `name` of `database`. Fails with the statement's
// error, or naming the sequence when its row is missing or a value is not
// an integer.
asio::awaitable<std::expected<SequenceState, std::string>> fetch_sequence_state(OpenConn conn, std::string database,
                                                                                std::string name);

// "CREATE SEQUENCE {target_name} START WITH … MINVALUE … MAXVALUE …
// INCREMENT BY … CACHE … CYCLE|NOCYCLE" with the source's definition.
std::string create_sequence_sql(std::string_view target_name, const SequenceState& state);

// "DO SETVAL({target_name}, {next}, 0, {cycles})": the next value the
// sequence hands out becomes the source's next value not cached. The server
// never moves a sequence back: one that is further on keeps its place.
std::string set_sequence_sql(std::string_view target_name, const SequenceState& state);

// A tool's refusal of the sequence `name`, which it would treat as a table:
// "`{name}` is a sequence, not a table, so {outcome}." and, when `why` is
// not empty, " " and `why`.
std::string sequence_refusal(std::string_view name, std::string_view outcome, std::string_view why = {});

// Fails with sequence_refusal(table, outcome, why) when `table` of
// `database` is a sequence, or with the catalogue statement's error; nothing
// is sent on an engine that has no sequences.
asio::awaitable<std::expected<void, std::string>>
refuse_sequence(OpenConn conn, std::string database, std::string table, std::string outcome, std::string why = {});

// Why a tool that writes rows refuses a sequence.
inline constexpr std::string_view SEQUENCE_ROW_OVERWRITES =
    "A row written into a sequence overwrites its state: how far it has counted and how it counts.";

} // namespace zeradeza_client::db::catalog
