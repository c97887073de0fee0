// What a finished slice extraction tells the user: where the file went and
// which tables it holds, in the order they were written.
#pragma once

#include "tools/subset/subset_spec.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace zeradeza_client::tools::subset {

struct SubsetTable {
    std::string table;
    std::uint32_t rows = 0;
    // How the table first entered the slice: "start", "referenced" (a parent
    // of a row in the slice) or "referencing" (a child of one).
    std::string reason;

    bool operator==(const SubsetTable&) const = default;
};

struct SubsetReport {
    // The full path of the new file.
    std::string path;
    SubsetFormat format = SubsetFormat::Sqlite;
    // Parents before children.
    std::vector<SubsetTable> tables;
    // The sum of `rows` over `tables`.
    std::uint32_t total_rows = 0;

    bool operator==(const SubsetReport&) const = default;
};

} // namespace zeradeza_client::tools::subset
