// The working model of one import: tables and columns as the statements of
// a schema dump declare them, and the foreign keys they name, which resolve
// only once the whole text has been read (a dump may reference a table
// before it creates it).
#pragma once

#include "db/catalog/er_model.hpp"
#include "sql/ast.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zeradeza_client::tools::ddl {

struct DdlTable {
    // As first written.
    std::string name;
    // In order of addition; a name added twice is there twice.
    std::vector<db::catalog::ErColumn> columns;
    // Lower-cased column name to its newest position in `columns`.
    std::unordered_map<std::string, std::size_t> column_index;
};

// A foreign key as a statement wrote it; `ref_column` may be empty (a
// REFERENCES without columns means the referenced table's primary key).
struct PendingEdge {
    std::string table;
    std::string column;
    std::string ref_table;
    std::string ref_column;
};

struct DdlModel {
    // In order of first mention.
    std::vector<DdlTable> tables;
    // Lower-cased (full Unicode) table name to its position in `tables`.
    std::unordered_map<std::string, std::size_t> table_index;
    std::vector<PendingEdge> edges;
};

// The table of that name, compared in lower case; a new empty table bearing
// the name as passed when there is none.
DdlTable& ddl_table_entry(DdlModel& model, std::string_view name);

// The column of that name, compared in lower case, or null.
db::catalog::ErColumn* ddl_find_column(DdlTable& table, std::string_view name);

// Appends a column definition to the table (creating the table when it is
// new) with its NULL / NOT NULL / PRIMARY KEY / UNIQUE options, and records
// its REFERENCES options as pending edges.
void ddl_add_column(DdlModel& model, std::string_view table, const sql::ColumnDef& column);

// Applies a table constraint: single-column UNIQUE, PRIMARY KEY and FOREIGN
// KEY count; the rest is passed over.
void ddl_mark_constraint(DdlModel& model, std::string_view table, const sql::TableConstraint& constraint);

// Applies what a statement says about tables: CREATE TABLE, ALTER TABLE
// ADD COLUMN / ADD CONSTRAINT and a single-column CREATE UNIQUE INDEX.
// Every other statement changes nothing.
void ddl_apply_statement(DdlModel& model, const sql::Statement& statement);

// The ER model of everything read: every table in order, and the pending
// edges that resolve to two known tables and a referenced column.
db::catalog::ErModel ddl_finish(DdlModel&& model);

} // namespace zeradeza_client::tools::ddl
