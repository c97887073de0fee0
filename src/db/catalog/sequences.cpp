/*
 * Reads MariaDB sequences and writes the SQL that makes them again elsewhere. The names come from
 * the catalogue, and a sequence's definition and counter from selecting its own row like a
 * table's. That state then feeds two statements: the CREATE, which must run first, and the SETVAL,
 * which carries over the position that the CREATE does not.
 */
#include "db/catalog/sequences.hpp"

#include "db/connection/broker.hpp"
#include "db/sqltext/catalogue_text.hpp"
#include "support/co_try.hpp"
#include "support/decimal_cell.hpp"

#include <fmt/format.h>

#include <array>

namespace zeradeza_client::db::catalog {

namespace {

// The columns of a sequence's row, in the order the state is read.
constexpr std::array<std::string_view, 8> STATE_COLUMNS = {"next_not_cached_value", "minimum_value", "maximum_value",
                                                           "start_value",           "increment",     "cache_size",
                                                           "cycle_option",          "cycle_count"};

// The cell when it is the decimal text of a 64-bit integer, signed or not;
// these values are written back into SQL, so nothing else passes.
std::optional<std::string> integer_text(const model::Row& row, std::size_t index) {
    auto cell = cell_value(row, index);
    // Two parsers are needed to cover both ranges: -1 passes only as signed, 18446744073709551615
    // only as unsigned. The text is returned as the server sent it.
    if (!cell || !(support::parse_signed_decimal(*cell) || support::parse_unsigned_decimal(*cell))) return std::nullopt;
    return cell;
}

} // namespace

bool holds_sequences(model::Engine engine) {
    return engine == model::Engine::MariaDb;
}

std::optional<std::string> sequences_sql(const Quoting& quoting, std::string_view database) {
    // Tests for the whole MySQL-protocol family, which is wider than holds_sequences; a server
    // without sequences just matches no row and gives an empty set.
    if (model::engine_family(quoting.engine()) != model::EngineFamily::MySqlWire) return std::nullopt;
    return "SELECT TABLE_NAME FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_SCHEMA = " + sql_literal(quoting, database) +
           " AND TABLE_TYPE = 'SEQUENCE'";
}

asio::awaitable<std::expected<std::set<std::string>, std::string>> fetch_sequences(OpenConn conn,
                                                                                   std::string database) {
    auto sql = sequences_sql(conn.quoting(), database);
    if (!sql) co_return std::set<std::string>{};
    ZC_CO_TRY(answer, Broker::fetch(std::move(conn), std::move(*sql)));
    std::set<std::string> names;
    for (const auto& row : answer->rows)
        if (auto name = cell_value(row, 0)) names.insert(std::move(*name));
    co_return names;
}

asio::awaitable<std::expected<SequenceState, std::string>> fetch_sequence_state(OpenConn conn, std::string database,
                                                                                std::string name) {
    std::string columns;
    for (const auto column : STATE_COLUMNS)
        columns += (columns.empty() ? "" : ", ") + quote_ident(column);
    // Reads the engine from the connection, so it has to come before the move below.
    const auto source = qualified_name(conn.config.engine, database, name);
    ZC_CO_TRY(row, Broker::fetch_first_row(std::move(conn), fmt::format("SELECT {} FROM {}", columns, source)));
    const auto unreadable = fmt::format("The state of the sequence `{}` could not be read: its row ", name);
    // The outer layer held the statement's error; this inner optional is empty when the statement
    // worked but gave no row.
    if (!*row) co_return std::unexpected(unreadable + "is missing.");
    std::array<std::string, STATE_COLUMNS.size()> values;
    // One index serves the selected cell, its name in the error and the slot in values. The
    // numbered slots below therefore rely on the order of STATE_COLUMNS, and a change there must
    // be made here too.
    for (std::size_t i = 0; i < values.size(); ++i) {
        auto value = integer_text(**row, i);
        if (!value)
            co_return std::unexpected(fmt::format("{}holds no whole number in {}.", unreadable, STATE_COLUMNS[i]));
        values[i] = std::move(*value);
    }
    co_return SequenceState{.next_not_cached = values[0],
                            .minimum = values[1],
                            .maximum = values[2],
                            .start = values[3],
                            .increment = values[4],
                            .cache = values[5],
                            .cycle = values[6] != "0",
                            .cycle_count = values[7]};
}

// The target name and the values go in unquoted: the name must arrive ready for SQL, and the
// values are plain integers when they come from fetch_sequence_state.
std::string create_sequence_sql(std::string_view target_name, const SequenceState& state) {
    return fmt::format("CREATE SEQUENCE {} START WITH {} MINVALUE {} MAXVALUE {} INCREMENT BY {} CACHE {} {}",
                       target_name, state.start, state.minimum, state.maximum, state.increment, state.cache,
                       state.cycle ? "CYCLE" : "NOCYCLE");
}

// With next value 1001 and no cycles so far, the target s gives "DO SETVAL(s, 1001, 0, 0)".
std::string set_sequence_sql(std::string_view target_name, const SequenceState& state) {
    // Not used (0): the value given is the next one handed out.
    return fmt::format("DO SETVAL({}, {}, 0, {})", target_name, state.next_not_cached, state.cycle_count);
}

std::string sequence_refusal(std::string_view name, std::string_view outcome, std::string_view why) {
    auto text = fmt::format("`{}` is a sequence, not a table, so {}.", name, outcome);
    if (!why.empty()) text += fmt::format(" {}", why);
    return text;
}

// When the names cannot be read, that error is returned instead, so the caller does not go on
// without knowing. The table name is matched byte for byte.
asio::awaitable<std::expected<void, std::string>>
refuse_sequence(OpenConn conn, std::string database, std::string table, std::string outcome, std::string why) {
    ZC_CO_TRY(names, fetch_sequences(std::move(conn), std::move(database)));
    if (names->contains(table)) co_return std::unexpected(sequence_refusal(table, outcome, why));
    co_return std::expected<void, std::string>{};
}

} // namespace zeradeza_client::db::catalog
