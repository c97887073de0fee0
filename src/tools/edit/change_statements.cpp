/*
 * Turns a batch of grid edits into SQL: plan_changes writes the inserts, then the updates, then
 * the deletes, and change_statements reduces that plan to its texts for the preview. Values go
 * through their column's writer and keys through a key operand, and the first refusal ends the
 * plan, so no partial list comes back. plan_changes does not test for a missing key column itself;
 * its callers run check_key_column first.
 */
#include "tools/edit/change_statements.hpp"

#include "db/catalog/server_set_columns.hpp"
#include "db/sqltext/column_writer.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "tools/browse/page_plan.hpp"
#include "tools/browse/row_key.hpp"

#include <fmt/format.h>

namespace zeradeza_client::tools::edit {

namespace {

// The refusal of a value for a generated column, which its server computes
// and would refuse any value for, before anything is sent.
std::optional<std::string> generated_refusal(model::Engine engine, const std::string& column,
                                             const std::vector<db::catalog::ColumnInfo>& columns) {
    const auto generated = db::catalog::generated_by_name(engine, std::span(&column, 1), columns);
    if (!generated.front()) return std::nullopt;
    return fmt::format("`{}` is a generated column: the database computes its value, so it cannot be set.", column);
}

} // namespace

std::expected<std::vector<ChangeStatement>, std::string>
plan_changes(const ChangeSet& changes, const db::Quoting& quoting,
             const std::vector<db::catalog::ColumnInfo>& columns) {
    const model::Engine engine = quoting.engine();
    using Kind = ChangeStatement::Kind;
    const std::string table = db::qualified_name(engine, changes.database, changes.table);
    const std::string key = db::quote_ident(engine, changes.pk_column);
    // Stays empty when the key column is not among the columns, as when they could not be read;
    // the operand is then built without a known type.
    std::string_view key_type;
    for (const auto& column : columns)
        if (column.name == changes.pk_column) {
            key_type = column.data_type;
            break;
        }
    // Builds an UPDATE or DELETE from its head and the row's key. The count query gets the same
    // condition, so when a MySQL-protocol server reports 0 changed rows for an UPDATE,
    // run_in_transaction counts the rows that very key names.
    auto keyed = [&](Kind kind, std::string head,
                     const std::string& pk) -> std::expected<ChangeStatement, std::string> {
        auto operand = browse::row_key_operand(quoting, changes.pk_column, key_type, pk);
        if (!operand) return std::unexpected(std::move(operand.error()));
        const std::string condition = " WHERE " + key + " = " + *operand;
        return ChangeStatement{.kind = kind,
                               .sql = std::move(head) + condition + ";",
                               .key_count_sql = "SELECT COUNT(*) FROM " + table + condition};
    };
    std::vector<ChangeStatement> statements;
    for (const auto& insert : changes.inserts) {
        // A new row without values gives no statement, so a batch of nothing else yields an empty
        // plan, for which apply_changes answers 0.
        if (insert.values.empty()) continue;
        std::string names;
        std::string values;
        // Names and values grow in the same pass, so their positions match. The map orders them by
        // column: values for b and a are written as (a, b).
        for (const auto& [column, value] : insert.values) {
            if (auto refused = generated_refusal(engine, column, columns)) return std::unexpected(std::move(*refused));
            if (!names.empty()) {
                names += ", ";
                values += ", ";
            }
            names += db::quote_ident(engine, column);
            auto literal = db::column_writer(quoting, column, columns).literal(value, db::ValueUse::Store);
            if (!literal) return std::unexpected(std::move(literal.error()));
            values += *literal;
        }
        // No key names a new row, and run_in_transaction checks no row count for an insert, so the
        // count query stays empty.
        statements.push_back({.kind = Kind::Insert,
                              .sql = "INSERT INTO " + table + " (" + names + ") VALUES (" + values + ");",
                              .key_count_sql = {}});
    }
    for (const auto& update : changes.updates) {
        if (update.set.empty()) continue;
        std::string assignments;
        for (const auto& [column, value] : update.set) {
            if (auto refused = generated_refusal(engine, column, columns)) return std::unexpected(std::move(*refused));
            if (!assignments.empty()) assignments += ", ";
            auto literal = db::column_writer(quoting, column, columns).literal(value, db::ValueUse::Store);
            if (!literal) return std::unexpected(std::move(literal.error()));
            assignments += db::quote_ident(engine, column) + " = " + *literal;
        }
        auto statement = keyed(Kind::Update, "UPDATE " + table + " SET " + assignments, update.pk);
        if (!statement) return std::unexpected(std::move(statement.error()));
        statements.push_back(std::move(*statement));
    }
    for (const auto& pk : changes.deletes) {
        // Each key gets its own statement, so the one-row check applies to it. A key listed twice
        // makes the second DELETE touch 0 rows, which fails the batch.
        auto statement = keyed(Kind::Delete, "DELETE FROM " + table, pk);
        if (!statement) return std::unexpected(std::move(statement.error()));
        statements.push_back(std::move(*statement));
    }
    return statements;
}

std::expected<std::vector<std::string>, std::string>
change_statements(const ChangeSet& changes, const db::Quoting& quoting,
                  const std::vector<db::catalog::ColumnInfo>& columns) {
    // The preview comes from the same plan that apply_changes runs, so a change to plan_changes
    // reaches both.
    auto planned = plan_changes(changes, quoting, columns);
    if (!planned) return std::unexpected(std::move(planned.error()));
    std::vector<std::string> texts;
    for (auto& statement : *planned)
        texts.push_back(std::move(statement.sql));
    return texts;
}

std::expected<void, std::string> check_key_column(const ChangeSet& changes,
                                                  const std::vector<db::catalog::ColumnInfo>& columns) {
    // Inserts need no key, and a key column the batch names is taken as given, without a look at
    // the columns.
    if ((changes.updates.empty() && changes.deletes.empty()) || !changes.pk_column.empty()) return {};
    // Reached when updates or deletes come without a key column. A single binary primary key gets
    // its own message, since the table does have a key; otherwise the general one follows.
    if (const auto key = browse::single_pk_column(columns); key && db::is_binary_type(key->data_type))
        return std::unexpected(fmt::format("This table's primary key `{}` ({}) holds bytes that the grid shows only by "
                                           "their size, so they cannot name its rows; updates and deletes are "
                                           "disabled.",
                                           key->name, key->data_type));
    return std::unexpected(std::string(NO_SINGLE_KEY));
}

} // namespace zeradeza_client::tools::edit
