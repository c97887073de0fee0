// What a slice extraction starts from and what it writes.
#pragma once

#include <cstdint>
#include <string>

namespace zeradeza_client::tools::subset {

enum class SubsetFormat : std::uint8_t { Sqlite, Sql };

struct SubsetSpec {
    // The start table and the condition on it (empty for none).
    std::string table;
    std::string filter;
    std::uint32_t limit = 0;
    bool include_children = false;
    SubsetFormat format = SubsetFormat::Sqlite;

    bool operator==(const SubsetSpec&) const = default;
};

} // namespace zeradeza_client::tools::subset
