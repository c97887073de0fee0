/*
 * Builds one line of the JSON array, pairing column names with cells by position.
 */
#include "tools/export/json_escape.hpp"

#include <tirlo/quoted_literal.hpp>

namespace zeradeza_client::tools::exports {

std::string json_row_line(const std::vector<std::string>& columns, const model::Row& row, bool last) {
    std::string out = "  {";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) out += ", ";
        out += tirlo::quoted_literal(columns[i], tirlo::LiteralStyle::Json);
        out += ": ";
        // The bounds test comes first, so a row shorter than the columns gives null for the rest
        // instead of being read past its end.
        if (i < row.size() && row[i])
            out += tirlo::quoted_literal(*row[i], tirlo::LiteralStyle::Json);
        else
            out += "null";
    }
    out += last ? "}\n" : "},\n";
    return out;
}

} // namespace zeradeza_client::tools::exports
