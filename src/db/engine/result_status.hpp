// How one result of a statement ended, as both session drivers tell it. A
// statement answers with one result or, on the MySQL protocol, a procedure
// call with one per result set it selected and a status after them.
#pragma once

#include <cstdint>
#include <optional>

namespace zeradeza_client::db {

struct ResultStatus {
    // The result was a result set (columns and rows, possibly none), not
    // only a status.
    bool result_set = false;
    // The rows the server reported changed by it. A reply that carries no
    // count (a result set, a statement that changes no rows) counts 0: a
    // driver's "no count" value never stands in for one.
    std::uint64_t affected = 0;
    // The rows an UPDATE found, changed or not, where the reply says
    // (the MySQL protocol's info text); nothing elsewhere.
    std::optional<std::uint64_t> matched;
};

} // namespace zeradeza_client::db
