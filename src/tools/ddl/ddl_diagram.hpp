// The answer of a pasted-DDL import: the ER model found in the text and what
// it cost to get there.
#pragma once

#include "db/catalog/er_model.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace zeradeza_client::tools::ddl {

struct DdlDiagram {
    // The tables and the foreign keys the text declares.
    db::catalog::ErModel model;
    // The dialect used: the name the caller gave, or under "auto" the
    // winning dialect's name.
    std::string dialect;
    // Statements met, read and skipped together.
    std::uint32_t statements = 0;
    // Statements that did not parse and were passed over.
    std::uint32_t skipped = 0;
    // The first parse error; absent when every statement parsed.
    std::optional<std::string> first_error;

    bool operator==(const DdlDiagram&) const = default;
};

} // namespace zeradeza_client::tools::ddl
