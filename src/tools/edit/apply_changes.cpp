#include "tools/edit/apply_changes.hpp"

#include "db/catalog/column_reader.hpp"
#include "db/catalog/file_quoting.hpp"
#include "db/catalog/kept_changes.hpp"
#include "db/connection/transaction.hpp"
#include "db/guard/data_tool_guard.hpp"
#include "support/co_try.hpp"
#include "support/decimal_cell.hpp"
#include "tools/edit/change_statements.hpp"
#include "tools/edit/shown_cells.hpp"

#include <fmt/format.h>

namespace zeradeza_client::tools::edit {
namespace {

using Kind = ChangeStatement::Kind;

std::string not_one_row(const std::string& statement, std::uint64_t rows) {
    return fmt::format("Nothing was applied: {} touched {} rows instead of exactly one, so every change was rolled "
                       "back. Reload the table and edit again.",
                       statement, rows);
}

// Where the table kept the statements that ran: the failure, then which
// they are, and that the grid no longer shows the table.
std::string kept_failure(std::string_view failure, const db::catalog::KeptTable& table,
                         const std::vector<std::string>& ran) {
    return db::catalog::with_kept(failure, db::catalog::kept_statements_text(table, ran.size(), ran)) +
           " Reload the table to see what it holds, and edit again.";
}

// The rows a keyed statement touched. The MySQL-protocol engines report an
// UPDATE's changed rows, not its matched ones, so an UPDATE that left its row
// as it was reports 0; there the key is counted instead.
asio::awaitable<std::expected<std::uint64_t, std::string>>
rows_touched(db::Transaction& transaction, const ChangeStatement& statement, std::uint64_t affected, bool mysql_wire) {
    if (affected != 0 || statement.kind != Kind::Update || !mysql_wire) co_return affected;
    ZC_CO_TRY(counted, transaction.query(statement.key_count_sql));
    if (counted->rows.empty() || counted->rows.front().empty() || !counted->rows.front().front()) co_return 0;
    co_return support::parse_unsigned_decimal(*counted->rows.front().front()).value_or(0);
}

// The table's columns, by whose types every value and key is written.
// Empty when they cannot be read: values and keys are then written as text,
// and a key that names no row fails the apply.
asio::awaitable<std::vector<db::catalog::ColumnInfo>> table_columns(db::OpenConn conn, const ChangeSet& changes) {
    auto reading = db::catalog::fetch_columns(std::move(conn), changes.database, changes.table);
    auto columns = co_await std::move(reading);
    co_return columns.value_or(std::vector<db::catalog::ColumnInfo>{});
}

// The table's engine when it cannot roll back; none when it can, and when
// the catalogue cannot say, which leaves the ROLLBACK's warning to tell.
asio::awaitable<std::optional<db::catalog::KeptTable>> kept_table(db::OpenConn conn, const ChangeSet& changes) {
    auto reading = db::catalog::fetch_kept_table(std::move(conn), changes.database, changes.table);
    auto kept = co_await std::move(reading);
    co_return kept ? std::move(*kept) : std::nullopt;
}

asio::awaitable<std::expected<std::uint64_t, std::string>>
run_in_transaction(db::OpenConn conn, std::vector<ChangeStatement> statements,
                   std::optional<db::catalog::KeptTable> kept) {
    const bool mysql_wire = model::is_mysql_wire(conn.config.engine);
    // The user reviewed these statements as SQL, so the session reads them
    // as the user's own client would.
    ZC_CO_TRY(transaction, db::Broker::begin(std::move(conn), {}, db::ZeroKeys::AsTheSessionReads));
    std::uint64_t total = 0;
    // The statements the server ran, which a table that cannot roll back
    // keeps whatever follows.
    std::vector<std::string> ran;
    for (const auto& statement : statements) {
        auto executing = transaction->execute(statement.sql);
        auto affected = co_await std::move(executing);
        std::optional<std::string> failure;
        // A keyed statement that ran but touched another count of rows.
        std::optional<std::uint64_t> miscount;
        if (!affected) {
            failure = std::move(affected.error());
        } else {
            ran.push_back(statement.sql);
            if (statement.kind != Kind::Insert) {
                auto checking = rows_touched(*transaction, statement, *affected, mysql_wire);
                auto touched = co_await std::move(checking);
                if (!touched)
                    failure = std::move(touched.error());
                else if (*touched != 1)
                    miscount = *touched;
            }
        }
        if (failure || miscount) {
            auto rolling_back = db::Transaction::rollback(std::move(*transaction));
            const auto undone = co_await std::move(rolling_back);
            if (db::catalog::changes_stayed(undone, kept)) {
                if (miscount)
                    failure = fmt::format("{} touched {} rows instead of exactly one.", statement.sql, *miscount);
                if (kept && !ran.empty()) co_return std::unexpected(kept_failure(*failure, *kept, ran));
                if (undone == db::Undone::AllButKept)
                    co_return std::unexpected(db::catalog::with_kept(*failure, db::catalog::kept_somewhere_text()));
            }
            if (miscount) failure = not_one_row(statement.sql, *miscount);
            co_return std::unexpected(std::move(*failure));
        }
        total += *affected;
    }
    ZC_CO_TRY(committed, db::Transaction::commit(std::move(*transaction)));
    co_return total;
}

} // namespace

asio::awaitable<std::expected<std::vector<std::string>, std::string>>
preview_changes(db::Broker& broker, std::string id, ChangeSet changes) {
    ZC_CO_TRY(conn, broker.get(std::move(id)));
    auto reading = table_columns(*conn, changes);
    const auto columns = co_await std::move(reading);
    if (auto keyed = check_key_column(changes, columns); !keyed) co_return std::unexpected(std::move(keyed.error()));
    ZC_CO_TRY(quoting, db::catalog::fetch_quoting(*conn));
    ZC_CO_TRY(shown, refuse_edits_of_other_text(*conn, *quoting, changes, columns));
    auto statements = change_statements(changes, *quoting, columns);
    if (!statements || statements->size() < 2) co_return statements;
    // Statements that cannot be undone as one are said to be so before the
    // user applies them; a single statement is all or nothing anyway.
    auto engine_reading = kept_table(std::move(*conn), changes);
    if (auto kept = co_await std::move(engine_reading))
        statements->insert(statements->begin(), db::catalog::kept_preview_comment(*kept));
    co_return statements;
}

asio::awaitable<std::expected<std::uint64_t, std::string>> apply_changes(db::Broker& broker, std::string id,
                                                                         ChangeSet changes, bool confirm_production) {
    ZC_CO_TRY(conn, db::guarded_connection(broker, std::move(id),
                                           db::GuardRequest{.clickhouse_label = "Editing rows in the grid",
                                                            .writes = true,
                                                            .confirm_production = confirm_production}));
    auto reading = table_columns(*conn, changes);
    const auto columns = co_await std::move(reading);
    if (auto keyed = check_key_column(changes, columns); !keyed) co_return std::unexpected(std::move(keyed.error()));
    ZC_CO_TRY(quoting, db::catalog::fetch_quoting(*conn));
    ZC_CO_TRY(shown, refuse_edits_of_other_text(*conn, *quoting, changes, columns));
    auto statements = plan_changes(changes, *quoting, columns);
    if (!statements) co_return std::unexpected(std::move(statements.error()));
    if (statements->empty()) co_return 0;
    auto engine_reading = kept_table(*conn, changes);
    auto kept = co_await std::move(engine_reading);
    auto applying = run_in_transaction(std::move(*conn), std::move(*statements), std::move(kept));
    co_return co_await std::move(applying);
}

} // namespace zeradeza_client::tools::edit
