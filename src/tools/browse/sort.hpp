// One sort criterion of a table page.
#pragma once

#include <string>

namespace zeradeza_client::tools::browse {

struct Sort {
    std::string column;
    // asc or desc; any text arrives here, the query builder decides.
    std::string dir;

    bool operator==(const Sort&) const = default;
};

} // namespace zeradeza_client::tools::browse
