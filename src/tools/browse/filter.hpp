// One server-side filter of a table page.
#pragma once

#include <optional>
#include <string>

namespace zeradeza_client::tools::browse {

struct Filter {
    std::string column;
    // eq, ne, lt, le, gt, ge, contains, starts, isnull or notnull; any text
    // arrives here, the query builder decides what it accepts.
    std::string op;
    std::optional<std::string> value;

    bool operator==(const Filter&) const = default;
};

} // namespace zeradeza_client::tools::browse
