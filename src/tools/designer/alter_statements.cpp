#include "tools/designer/alter_statements.hpp"

#include "db/sqltext/sql_quote.hpp"
#include "support/unicode_text.hpp"
#include "tools/designer/column_type_check.hpp"

namespace zeradeza_client::tools::designer {
namespace {

// "`name` TYPE NULL|NOT NULL" with the clauses kept from the column's
// current definition, or the type's refusal.
[[nodiscard]] std::expected<std::string, std::string> column_definition(model::Engine engine, const ColumnDef& column,
                                                                        const KeptColumn& kept = {}) {
    if (auto admitted = check_column_type(column.data_type); !admitted)
        return std::unexpected(std::move(admitted.error()));
    return db::quote_ident(engine, column.name) + " " +
           modified_definition(support::trim_white_space(column.data_type), column.nullable, kept);
}

// The column's name before the renames that run ahead of the MODIFY.
std::string name_before_renames(const AlterSpec& spec, std::string name) {
    for (auto rename = spec.rename.rbegin(); rename != spec.rename.rend(); ++rename)
        if (!rename->from.empty() && rename->to == name) name = rename->from;
    return name;
}

} // namespace

std::expected<std::vector<std::string>, std::string> alter_statements(const AlterSpec& spec, const db::Quoting& quoting,
                                                                      const KeptClauses& kept) {
    const model::Engine engine = quoting.engine();
    const std::string alter = "ALTER TABLE " + db::qualified_name(engine, spec.database, spec.table);
    std::vector<std::string> statements;
    for (const auto& rename : spec.rename) {
        if (rename.from.empty() || rename.to.empty()) continue;
        statements.push_back(alter + " RENAME COLUMN " + db::quote_ident(engine, rename.from) + " TO " +
                             db::quote_ident(engine, rename.to) + ";");
    }
    for (const auto& column : spec.modify) {
        const auto found = kept.find(name_before_renames(spec, column.name));
        auto definition = column_definition(engine, column, found != kept.end() ? found->second : KeptColumn{});
        if (!definition) return std::unexpected(std::move(definition.error()));
        statements.push_back(alter + " MODIFY COLUMN " + *definition + ";");
    }
    for (const auto& name : spec.drop) {
        if (name.empty()) continue;
        statements.push_back(alter + " DROP COLUMN " + db::quote_ident(engine, name) + ";");
    }
    for (const auto& column : spec.add) {
        auto definition = column_definition(engine, column);
        if (!definition) return std::unexpected(std::move(definition.error()));
        statements.push_back(alter + " ADD COLUMN " + *definition + ";");
    }
    if (spec.rename_table) {
        const auto new_name = support::trim_white_space(*spec.rename_table);
        // An unqualified new name means the session's current database on the
        // MySQL-protocol engines: the table would move there, or the rename
        // fail when none is selected. SQLite refuses a qualified one.
        if (!new_name.empty() && new_name != support::trim_white_space(spec.table))
            statements.push_back(alter + " RENAME TO " + db::qualified_name(engine, spec.database, new_name) + ";");
    }
    return statements;
}

} // namespace zeradeza_client::tools::designer
