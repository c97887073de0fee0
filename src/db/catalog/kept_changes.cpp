// Which tables keep their changes, and the words for what they kept.
#include "db/catalog/kept_changes.hpp"

#include "db/connection/broker.hpp"
#include "db/sqltext/catalogue_text.hpp"
#include "db/sqltext/comment_line.hpp"
#include "support/co_try.hpp"
#include "support/decimal_cell.hpp"

#include <fmt/format.h>

#include <utility>

namespace zeradeza_client::db::catalog {

namespace {

// Statements a message lists before it only counts the rest.
constexpr std::size_t SHOWN_STATEMENTS = 3;

std::string rows_phrase(std::uint64_t rows) {
    return rows == 1 ? std::string("1 row") : fmt::format("{} rows", rows);
}

std::string cannot_roll_back(const KeptTable& table) {
    return fmt::format("{} uses the {} engine, which cannot roll back", table.name, table.engine);
}

} // namespace

std::optional<std::string> table_engine_sql(const Quoting& quoting, std::string_view database, std::string_view table) {
    if (model::engine_family(quoting.engine()) != model::EngineFamily::MySqlWire) return std::nullopt;
    // The LEFT JOIN keeps the table's row when its engine is not in ENGINES. TRANSACTIONS is then
    // NULL, which fetch_kept_table does not take for "YES", so such a table counts as one that
    // cannot roll back.
    return "SELECT t.ENGINE, e.TRANSACTIONS FROM INFORMATION_SCHEMA.TABLES t LEFT JOIN INFORMATION_SCHEMA.ENGINES e "
           "ON e.ENGINE = t.ENGINE WHERE t.TABLE_SCHEMA = " +
           sql_literal(quoting, database) + " AND t.TABLE_NAME = " + sql_literal(quoting, table);
}

asio::awaitable<std::expected<std::optional<KeptTable>, std::string>>
fetch_kept_table(OpenConn conn, std::string database, std::string table) {
    auto sql = table_engine_sql(conn.quoting(), database, table);
    if (!sql) co_return std::nullopt;
    // Built before `conn` is moved into the query below, as it needs the connection's engine.
    const auto name = qualified_name(conn.config.engine, database, table);
    ZC_CO_TRY(row, Broker::fetch_first_row(std::move(conn), std::move(*sql)));
    // No row means the catalogue does not list the table, which is answered as none and not as an
    // error.
    if (!*row) co_return std::nullopt;
    auto engine = cell_value(**row, 0);
    // Only the server's own "YES" promises that a rollback undoes the
    // table; an engine it does not list is taken as one that cannot.
    if (!engine || engine->empty() || cell_value(**row, 1) == "YES") co_return std::nullopt;
    co_return KeptTable{.name = name, .engine = std::move(*engine)};
}

// `table_name` goes into the statement as it stands, so the caller must pass it already quoted, as
// apply_to_table does with qualified_name's result.
asio::awaitable<std::optional<std::uint64_t>> count_rows(Transaction& transaction, std::string table_name) {
    auto counting = transaction.query("SELECT COUNT(*) FROM " + table_name);
    auto counted = co_await std::move(counting);
    // A failed query, an answer without rows and a NULL cell all come back as none, so a caller
    // cannot mistake them for a count of zero.
    if (!counted || counted->rows.empty()) co_return std::nullopt;
    auto cell = cell_value(counted->rows.front(), 0);
    if (!cell) co_return std::nullopt;
    co_return support::parse_unsigned_decimal(*cell);
}

// A lost reply (Unknown) counts only together with a kept table, while the server's warning
// (AllButKept) counts even when `kept` is none.
bool changes_stayed(Undone undone, const std::optional<KeptTable>& kept) {
    return undone == Undone::AllButKept || (undone == Undone::Unknown && kept);
}

// "Duplicate entry" and "Not rolled back: x." join as "Duplicate entry. Not rolled back: x."; with
// an empty failure the second text stands alone, without a leading blank.
std::string with_kept(std::string_view failure, std::string_view kept) {
    std::string text(failure);
    if (!text.empty() && !text.ends_with('.')) text += '.';
    if (!text.empty()) text += ' ';
    return text + std::string(kept);
}

std::string kept_rows_text(const KeptTable& table, std::optional<std::uint64_t> rows, std::uint64_t deleted) {
    const auto start = "Not rolled back: " + cannot_roll_back(table);
    const auto removed = deleted == 0 ? std::string()
                                      : fmt::format("the {} deleted from it stay{} deleted", rows_phrase(deleted),
                                                    deleted == 1 ? "s" : "");
    // An unknown count (none) does not equal zero here, so it goes on to the wording without a
    // number. With 0 rows written and 3 deleted the text says only that "the 3 rows deleted from
    // it stay deleted".
    if (rows == std::uint64_t{0} && deleted != 0) return fmt::format("{}, so {} before the failure.", start, removed);
    const auto written =
        rows ? fmt::format("the {} written into it", rows_phrase(*rows)) : std::string("the rows written into it");
    if (deleted == 0) return fmt::format("{}, so it kept {} before the failure.", start, written);
    return fmt::format("{}, so it kept {} before the failure, and {}.", start, written, removed);
}

std::string kept_statements_text(const KeptTable& table, std::uint64_t count, const std::vector<std::string>& shown) {
    auto text = fmt::format("Not rolled back: {}, so it kept the changes of the {} that ran", cannot_roll_back(table),
                            count == 1 ? std::string("1 statement") : fmt::format("{} statements", count));
    if (shown.empty()) return text + ".";
    text += ":";
    // At most SHOWN_STATEMENTS entries are written out: five give three and then " and 2 more.",
    // while one to three end the text as the last of them ends, with no full stop added. The
    // remainder is taken from the size of `shown`, not from `count`.
    for (std::size_t i = 0; i < shown.size() && i < SHOWN_STATEMENTS; ++i)
        text += " " + shown[i];
    if (shown.size() > SHOWN_STATEMENTS) text += fmt::format(" and {} more.", shown.size() - SHOWN_STATEMENTS);
    return text;
}

std::string kept_somewhere_text() {
    return "Not rolled back in full: the server warned that some of the tables changed cannot roll back, so what was "
           "written into them before the failure stays.";
}

std::string kept_preview_comment(const KeptTable& table) {
    return comment_line(fmt::format("-- {}: these statements do not apply as one, and if one fails, those before it "
                                    "stay applied.",
                                    cannot_roll_back(table)));
}

// Runs the statements in order and stops at the first failure. The table is looked up in the
// catalogue and, if it cannot roll back, counted before the first statement; after a failure it is
// counted again, the transaction is rolled back, and the two counts and the rollback's reply
// decide what the error text says stayed.
asio::awaitable<std::expected<std::uint64_t, std::string>>
apply_to_table(OpenConn conn, std::string database, std::string table, std::vector<std::string> sql) {
    const auto name = qualified_name(conn.config.engine, database, table);
    // `conn` is copied here and not moved, because Broker::begin still needs it; `name` is built
    // first because the two strings are moved away.
    auto reading = fetch_kept_table(conn, std::move(database), std::move(table));
    auto read = co_await std::move(reading);
    // A catalogue that cannot say leaves the ROLLBACK's warning to tell.
    const std::optional<KeptTable> kept = read ? std::move(*read) : std::nullopt;
    ZC_CO_TRY(transaction, Broker::begin(std::move(conn)));
    std::optional<std::uint64_t> before;
    // Only a table that cannot roll back is counted, as no other table's count would be used.
    if (kept) {
        auto counting = count_rows(*transaction, name);
        before = co_await std::move(counting);
    }
    std::uint64_t total = 0;
    for (auto& statement : sql) {
        auto executing = transaction->execute(std::move(statement));
        auto done = co_await std::move(executing);
        if (done) {
            total += *done;
            continue;
        }
        // The table cannot roll back, so its count now is its count after
        // the rollback too.
        std::optional<std::uint64_t> after;
        // Counted before the rollback, which takes the transaction over. Without a first count
        // there is nothing to compare, so the second is not asked for.
        if (before) {
            auto counting = count_rows(*transaction, name);
            after = co_await std::move(counting);
        }
        auto rolling_back = Transaction::rollback(std::move(*transaction));
        const auto undone = co_await std::move(rolling_back);
        if (!changes_stayed(undone, kept)) co_return std::unexpected(std::move(done.error()));
        std::optional<std::uint64_t> rows;
        // The counts are unsigned, so a table that shrank must not be subtracted: 10 before and 12
        // after give 2, while 10 before and 7 after leave `rows` at none and the message without a
        // number.
        if (before && after && *after >= *before) rows = *after - *before;
        // None passes this test and zero does not. With a difference of zero a warning from the
        // server still gets the general sentence below, and a lost reply gets the plain error.
        if (kept && rows != std::uint64_t{0})
            co_return std::unexpected(with_kept(done.error(), kept_rows_text(*kept, rows)));
        if (undone == Undone::AllButKept) co_return std::unexpected(with_kept(done.error(), kept_somewhere_text()));
        co_return std::unexpected(std::move(done.error()));
    }
    // Reached only when no statement failed; a failed commit returns its own error in place of the
    // total.
    ZC_CO_TRY(committed, Transaction::commit(std::move(*transaction)));
    co_return total;
}

} // namespace zeradeza_client::db::catalog
