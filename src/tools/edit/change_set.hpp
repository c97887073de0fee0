// A batch of grid edits of one table, as the web interface sends it to be
// previewed as SQL or applied.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zeradeza_client::tools::edit {

// One edited row: its key value and the new cell values by column; an absent
// value means SQL NULL.
struct RowUpdate {
    std::string pk;
    std::map<std::string, std::optional<std::string>> set;

    bool operator==(const RowUpdate&) const = default;
};

// One new row: its cell values by column; an absent value means SQL NULL.
struct RowInsert {
    std::map<std::string, std::optional<std::string>> values;

    bool operator==(const RowInsert&) const = default;
};

struct ChangeSet {
    std::string database;
    std::string table;
    // The key column that `RowUpdate::pk` and `deletes` refer to.
    std::string pk_column;
    std::vector<RowUpdate> updates;
    std::vector<RowInsert> inserts;
    // Key values of the rows to delete.
    std::vector<std::string> deletes;

    bool operator==(const ChangeSet&) const = default;
};

} // namespace zeradeza_client::tools::edit
