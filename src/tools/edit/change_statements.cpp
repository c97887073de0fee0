#include "tools/edit/change_statements.hpp"

#include "db/sqltext/sql_quote.hpp"
#include "tools/browse/row_key.hpp"

namespace zeradeza_client::tools::edit {
namespace {

std::string value_text(const db::Quoting& quoting, const std::optional<std::string>& value) {
    return value ? db::sql_literal(quoting, *value) : std::string("NULL");
}

} // namespace

std::vector<ChangeStatement> plan_changes(const ChangeSet& changes, const db::Quoting& quoting,
                                          std::string_view key_type) {
    const model::Engine engine = quoting.engine();
    using Kind = ChangeStatement::Kind;
    const std::string table = db::qualified_name(engine, changes.database, changes.table);
    const std::string key = db::quote_ident(engine, changes.pk_column);
    auto keyed = [&](Kind kind, std::string head, const std::string& pk) {
        const std::string condition = " WHERE " + key + " = " + browse::row_key_operand(quoting, key_type, pk);
        return ChangeStatement{.kind = kind,
                               .sql = std::move(head) + condition + ";",
                               .key_count_sql = "SELECT COUNT(*) FROM " + table + condition};
    };
    std::vector<ChangeStatement> statements;
    for (const auto& insert : changes.inserts) {
        if (insert.values.empty()) continue;
        std::string columns;
        std::string values;
        for (const auto& [column, value] : insert.values) {
            if (!columns.empty()) {
                columns += ", ";
                values += ", ";
            }
            columns += db::quote_ident(engine, column);
            values += value_text(quoting, value);
        }
        statements.push_back({.kind = Kind::Insert,
                              .sql = "INSERT INTO " + table + " (" + columns + ") VALUES (" + values + ");",
                              .key_count_sql = {}});
    }
    for (const auto& update : changes.updates) {
        if (update.set.empty()) continue;
        std::string assignments;
        for (const auto& [column, value] : update.set) {
            if (!assignments.empty()) assignments += ", ";
            assignments += db::quote_ident(engine, column) + " = " + value_text(quoting, value);
        }
        statements.push_back(keyed(Kind::Update, "UPDATE " + table + " SET " + assignments, update.pk));
    }
    for (const auto& pk : changes.deletes)
        statements.push_back(keyed(Kind::Delete, "DELETE FROM " + table, pk));
    return statements;
}

std::vector<std::string> change_statements(const ChangeSet& changes, const db::Quoting& quoting,
                                           std::string_view key_type) {
    std::vector<std::string> texts;
    for (auto& statement : plan_changes(changes, quoting, key_type))
        texts.push_back(std::move(statement.sql));
    return texts;
}

std::expected<void, std::string> check_key_column(const ChangeSet& changes) {
    if ((!changes.updates.empty() || !changes.deletes.empty()) && changes.pk_column.empty())
        return std::unexpected(std::string(NO_SINGLE_KEY));
    return {};
}

} // namespace zeradeza_client::tools::edit
