#include "tools/browse/sort_terms.hpp"

#include "db/sqltext/catalogue_text.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "support/ascii_case.hpp"

namespace zeradeza_client::tools::browse {

std::vector<std::string> sort_terms(model::Engine engine, const std::vector<Sort>& sorts) {
    std::vector<std::string> terms;
    for (const auto& sort : sorts) {
        if (sort.column.empty()) continue;
        const bool descending = support::ascii_iequals(sort.dir, "desc");
        terms.push_back(db::quote_ident(engine, sort.column) + (descending ? " DESC" : " ASC"));
    }
    return terms;
}

} // namespace zeradeza_client::tools::browse
