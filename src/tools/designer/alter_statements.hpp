// The ALTER TABLE statements of a table-designer change: column renames,
// modifies, drops, adds, then the table rename, each naming the table by its
// current name. Names are quoted; a column type is written as typed once
// `check_column_type` has admitted it. The new table name stays in the
// table's database.
#pragma once

#include "db/sqltext/sql_quote.hpp"
#include "model/conn_config.hpp"
#include "tools/designer/alter_spec.hpp"
#include "tools/designer/kept_clauses.hpp"

#include <expected>
#include <string>
#include <vector>

namespace zeradeza_client::tools::designer {

// The statements, or the failure of the first refused column type (then no
// statement at all). A MODIFY restates the `kept` clauses of its column,
// looked up by the name the column had before this change's renames.
[[nodiscard]] std::expected<std::vector<std::string>, std::string>
alter_statements(const AlterSpec& spec, const db::Quoting& quoting, const KeptClauses& kept = {});

} // namespace zeradeza_client::tools::designer
