// What a run's transaction kept when it was rolled back: the tables it wrote
// whose engine cannot roll back (MyISAM, Aria, MEMORY, CSV), which keep each
// row as it is written, and the statements of the script that wrote them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace zeradeza_client::tools::query {

// One table that kept what the script wrote into it.
struct KeptTableWrites {
    // As messages name it: the database and the table, each in backticks.
    std::string name;
    // As the catalogue names its engine.
    std::string engine;
    // The places in the script (from 1) of the statements that wrote into
    // it, in script order.
    std::vector<std::size_t> statements;

    bool operator==(const KeptTableWrites&) const = default;
};

struct KeptTables {
    // The tables, in the order the script first wrote them.
    std::vector<KeptTableWrites> tables;
    // A write the server reported into a table that cannot roll back which
    // none of `tables` accounts for (a trigger's, a stored routine's, a
    // view's table): the place of the statement that made it, or 0 when the
    // run cannot tell which statement did.
    std::optional<std::size_t> unnamed;
    // Whether the transaction wrote, or may have written, tables that roll
    // back as well, whose changes the rollback undid.
    bool undone_elsewhere = true;

    bool empty() const { return tables.empty() && !unnamed; }
    bool operator==(const KeptTables&) const = default;
};

} // namespace zeradeza_client::tools::query
