/*
 * Collects tables, columns and foreign keys from parsed statements, then resolves them into an ER
 * model. Statements are applied in text order, and constraints and unique indexes mark only
 * columns already added. Tables and columns are found through indexes keyed by lower-cased name,
 * which must stay in step with the vectors they point into. Foreign keys wait as pending edges
 * until ddl_finish, because their target may be declared later; that final step consumes the
 * working model.
 */
#include "tools/ddl/ddl_model.hpp"

#include "sql/printer.hpp"
#include "support/ascii_case.hpp"
#include "support/unicode_text.hpp"

#include <optional>
#include <type_traits>
#include <utility>

namespace zeradeza_client::tools::ddl {

namespace {

// The table or column a name stands for: its last part, quotes removed, so
// schema and database prefixes drop away.
std::string_view last_part(const sql::ObjectName& name) {
    return name.parts.empty() ? std::string_view() : std::string_view(name.parts.back().value);
}

// The column an index or key entry names: a plain or qualified identifier
// (its last part); nothing for an expression.
std::optional<std::string_view> column_name(const sql::Expr& expr) {
    // A key entry such as `lower(email)` is another kind of node and gives nothing, so callers
    // pass over it.
    const auto* id = std::get_if<sql::Identifier>(&expr.node);
    if (id == nullptr || id->parts.empty()) return std::nullopt;
    return std::string_view(id->parts.back().value);
}

// The one column a UNIQUE key or index covers, when it covers exactly one
// and names it plainly.
std::optional<std::string_view> single_column(const std::vector<sql::IndexColumn>& columns) {
    // UNIQUE (a, b) makes the pair unique but neither column by itself, so neither may be marked.
    if (columns.size() != 1) return std::nullopt;
    return column_name(columns.front().expr);
}

void mark_unique(DdlModel& model, std::string_view table, std::string_view column) {
    // An unknown column is left alone, but an unknown table is entered in the model without
    // columns.
    if (auto* found = ddl_find_column(ddl_table_entry(model, table), column)) found->unique = true;
}

} // namespace

DdlTable& ddl_table_entry(DdlModel& model, std::string_view name) {
    // The current size is the position the new table takes in the push_back below; for a name
    // already known it is ignored. The returned reference holds only until another table is added,
    // since that may move the vector's elements.
    auto [it, inserted] = model.table_index.try_emplace(support::to_lower_unicode(name), model.tables.size());
    if (inserted) model.tables.push_back(DdlTable{std::string(name), {}, {}});
    return model.tables[it->second];
}

db::catalog::ErColumn* ddl_find_column(DdlTable& table, std::string_view name) {
    auto it = table.column_index.find(support::to_lower_unicode(name));
    return it == table.column_index.end() ? nullptr : &table.columns[it->second];
}

void ddl_add_column(DdlModel& model, std::string_view table, const sql::ColumnDef& column) {
    // A column declared without a type keeps an empty type text.
    db::catalog::ErColumn col{column.name.value, column.type ? sql::to_sql(*column.type) : std::string(), true, false,
                              false};
    // These views point into `column`, which outlives them. They become owned strings when the
    // edges are recorded.
    std::vector<std::pair<std::string_view, std::string_view>> references;
    for (const auto& option : column.options) {
        switch (option.kind) {
        case sql::ColumnOptionKind::Null:
            col.nullable = true;
            break;
        case sql::ColumnOptionKind::NotNull:
            col.nullable = false;
            break;
        case sql::ColumnOptionKind::PrimaryKey:
            col.pk = true;
            col.nullable = false;
            break;
        case sql::ColumnOptionKind::Unique:
            col.unique = true;
            break;
        case sql::ColumnOptionKind::References:
            // Only the first referenced column is taken. When none is written, the empty name
            // tells ddl_finish to look for the target's primary key.
            references.emplace_back(last_part(option.ref_table), option.ref_columns.empty()
                                                                     ? std::string_view()
                                                                     : std::string_view(option.ref_columns[0].value));
            break;
        default:
            break;
        }
    }
    DdlTable& entry = ddl_table_entry(model, table);
    // A name met again is appended again; lookups find the newer column.
    entry.column_index.insert_or_assign(support::to_lower_unicode(col.name), entry.columns.size());
    // Copied rather than moved, because the edges below still need the column's name.
    entry.columns.push_back(col);
    for (auto [ref_table, ref_column] : references) {
        model.edges.push_back(
            PendingEdge{std::string(table), col.name, std::string(ref_table), std::string(ref_column)});
    }
}

void ddl_mark_constraint(DdlModel& model, std::string_view table, const sql::TableConstraint& constraint) {
    switch (constraint.kind) {
    case sql::ConstraintKind::Unique:
        if (auto column = single_column(constraint.columns)) mark_unique(model, table, *column);
        break;
    case sql::ConstraintKind::PrimaryKey: {
        std::vector<std::string_view> names;
        for (const auto& c : constraint.columns) {
            if (auto name = column_name(c.expr)) names.push_back(*name);
        }
        DdlTable& entry = ddl_table_entry(model, table);
        // Each named column of a composite key is marked, so PRIMARY KEY (a, b) leaves two key
        // columns on the table. A name the table does not have is passed over.
        for (auto name : names) {
            if (auto* found = ddl_find_column(entry, name)) {
                found->pk = true;
                found->nullable = false;
            }
        }
        break;
    }
    case sql::ConstraintKind::ForeignKey: {
        std::string ref_table(last_part(constraint.ref_table));
        // A composite key becomes one edge per column, paired by position: FOREIGN KEY (a, b)
        // REFERENCES t (x, y) gives a to x and b to y. A position without a referenced column gets
        // an empty name.
        for (std::size_t i = 0; i < constraint.columns.size(); ++i) {
            auto name = column_name(constraint.columns[i].expr);
            if (!name) continue;
            model.edges.push_back(
                PendingEdge{std::string(table), std::string(*name), ref_table,
                            i < constraint.ref_columns.size() ? constraint.ref_columns[i].value : std::string()});
        }
        break;
    }
    default:
        break;
    }
}

void ddl_apply_statement(DdlModel& model, const sql::Statement& statement) {
    std::visit(
        [&model](const auto& node) {
            using T = std::decay_t<decltype(node)>;
            if constexpr (std::is_same_v<T, sql::CreateTable>) {
                std::string_view table = last_part(node.name);
                // Enters the table even when the statement lists no columns.
                ddl_table_entry(model, table);
                // Columns go in before the constraints, which find their columns by name and would
                // otherwise mark nothing.
                for (const auto& column : node.columns)
                    ddl_add_column(model, table, column);
                for (const auto& constraint : node.constraints)
                    ddl_mark_constraint(model, table, constraint);
            } else if constexpr (std::is_same_v<T, sql::AlterTable>) {
                std::string_view table = last_part(node.name);
                for (const auto& op : node.operations) {
                    if (op.kind == sql::AlterOpKind::AddConstraint) ddl_mark_constraint(model, table, op.constraint);
                    if (op.kind == sql::AlterOpKind::AddColumn) ddl_add_column(model, table, op.column);
                }
            } else if constexpr (std::is_same_v<T, sql::CreateIndex>) {
                // An index that is not unique says nothing the model records.
                if (!node.unique) return;
                if (auto column = single_column(node.columns)) mark_unique(model, last_part(node.table), *column);
            }
        },
        statement.node);
}

db::catalog::ErModel ddl_finish(DdlModel&& model) {
    // Foreign keys find their tables by name without regard to ASCII case;
    // the table list holds no two such names, as the lower-cased index
    // merged them.
    std::unordered_map<std::string, std::size_t> by_name;
    by_name.reserve(model.tables.size());
    for (std::size_t i = 0; i < model.tables.size(); ++i)
        by_name.try_emplace(support::ascii_lower(model.tables[i].name), i);
    auto find = [&](const std::string& name) -> const DdlTable* {
        auto it = by_name.find(support::ascii_lower(name));
        return it == by_name.end() ? nullptr : &model.tables[it->second];
    };

    db::catalog::ErModel out;
    for (auto& edge : model.edges) {
        const DdlTable* source = find(edge.table);
        const DdlTable* target = find(edge.ref_table);
        // An edge is dropped when either end is a table the text never mentioned.
        if (source == nullptr || target == nullptr) continue;
        std::string ref_column = std::move(edge.ref_column);
        if (ref_column.empty()) {
            const db::catalog::ErColumn* key = nullptr;
            std::size_t keys = 0;
            for (const auto& c : target->columns) {
                // Remembers the first key column and counts them all, so that a single key can be
                // told from a composite one.
                if (c.pk && keys++ == 0) key = &c;
            }
            // With no key column, or with several, the target column is not determined and the
            // edge is dropped. If `id` is the only key column, REFERENCES users resolves to
            // users.id.
            if (keys != 1) continue;
            ref_column = key->name;
        }
        // Table names are taken from the table entries, so an edge matches its table's spelling
        // even if the foreign key wrote it in another case. They are copied, since several edges
        // may share a table.
        out.edges.push_back(
            db::catalog::FkEdge{source->name, std::move(edge.column), target->name, std::move(ref_column)});
    }
    out.tables.reserve(model.tables.size());
    // Tables are moved out only now, because resolving the edges reads their names and columns.
    for (auto& table : model.tables)
        out.tables.push_back(db::catalog::ErTable{std::move(table.name), std::move(table.columns)});
    return out;
}

} // namespace zeradeza_client::tools::ddl
