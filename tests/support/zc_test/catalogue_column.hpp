// A table's column as the catalogue reads it, for tests that hand a column
// list to the code that builds statements, without a server to read it from.
#pragma once

#include "db/catalog/column_info.hpp"

#include <string>

namespace zc_test {

// A nullable column `name` of `type` without a key, default or extra.
inline zeradeza_client::db::catalog::ColumnInfo catalogue_column(std::string name, std::string type) {
    return {.name = std::move(name),
            .data_type = std::move(type),
            .nullable = true,
            .key = {},
            .default_value = {},
            .extra = {}};
}

} // namespace zc_test
