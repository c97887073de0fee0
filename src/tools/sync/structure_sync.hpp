// Compares the tables of one database on a source connection with those of
// one database on a target and writes the script that brings the target's
// structure up to the source's: new tables, added columns and changed
// columns. What the script will not do (drop anything, change a column on
// SQLite) is written into it as comment lines. Applying runs each executable
// line on its own and collects the failures.
#pragma once

#include "db/catalog/column_info.hpp"
#include "db/catalog/generated_columns.hpp"
#include "db/connection/broker.hpp"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::tools::sync {

struct SyncResult {
    // The whole script in generation order, comment lines included.
    std::vector<std::string> statements;
    // Executable lines that ran without error.
    std::uint64_t applied = 0;
    // "{line} — {error}" per failed line, in script order.
    std::vector<std::string> errors;

    bool operator==(const SyncResult&) const = default;
};

struct SyncRequest {
    std::string source_id;
    std::string source_db;
    std::string target_id;
    std::string target_db;
    bool apply = false;
    bool confirm_production = false;
};

// Lines of the script, and apart the refusals among them: a table or column
// whose type has no faithful form on the target gets a comment line in
// place of its statement, and applying reports each refusal as an error.
struct ScriptLines {
    std::vector<std::string> lines;
    std::vector<std::string> refusals;

    bool operator==(const ScriptLines&) const = default;
};

// One side's table: its columns and the expressions of its generated ones.
struct TableColumns {
    std::vector<db::catalog::ColumnInfo> columns;
    db::catalog::GeneratedColumns generated{};
};

// The lines for one table both sides have: ADD COLUMN for a source column
// the target lacks, MODIFY COLUMN (a comment on SQLite) for one whose type,
// nullability or generation differs, then a comment per target-only column.
// Column names match without regard to ASCII case; a source type is
// compared, and written, as the target declares it (`target_column_type`),
// and integer types compare without their display width. A generated
// column is added or changed as generated (generated_clause), and two
// generated columns differ when their kinds or their expressions, as the
// target's session reads them, do. One that cannot be declared on the
// target (and a STORED one SQLite cannot add) is a refusal. On a
// MySQL-protocol target an INVISIBLE column is added invisible, and a
// column that SELECT * shows on one side only differs. A system-versioning
// column (ROW START or ROW END) is an ordinary one on a target that keeps
// no row versions; on one that does it comes and goes only with the
// table's system versioning, which no line changes, so a source column of
// that kind the target lacks, or one that has that part on one side only,
// is a refusal naming it as such.
ScriptLines shared_table_lines(model::Engine source_engine, const db::Quoting& target_quoting, std::string_view table,
                               std::string_view target_name, const TableColumns& source, const TableColumns& target);

// Fails before anything is read for a missing connection, a ClickHouse
// target, or (only when applying) a read-only or unconfirmed production
// target; a failed catalogue read fails the call before anything is applied.
asio::awaitable<std::expected<SyncResult, std::string>> structure_sync(db::Broker& broker, SyncRequest request);

} // namespace zeradeza_client::tools::sync
