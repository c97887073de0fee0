// The check that the filter of a slice is exactly one condition on the start
// table and nothing more: no second statement, no ORDER BY, LIMIT or UNION
// riding along behind it. The condition that passes is the parser's own
// printing of it, so the text the start query carries is the text that was
// checked.
#pragma once

#include "sql/quoting.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace zeradeza_client::tools::subset {

// The condition to put behind WHERE, or none for an empty filter (blank, or
// only semicolons and blanks). A leading "WHERE " or "where " and trailing
// semicolons are dropped first. Anything that is not one condition fails with
// "The filter has to be a condition on `{table}`, ..."; when the parser
// itself failed, its text follows in parentheses. The filter is read as the
// session that runs the start query reads it; where that session may read it
// more than one way (its backslash rule not known yet, double quotes as
// strings or as names) it has to give the same condition every way. Parses
// on a thread of its own and waits for it.
[[nodiscard]] std::expected<std::optional<std::string>, std::string>
check_subset_filter(const sql::SessionReading& reading, std::string_view table, std::string_view filter);

} // namespace zeradeza_client::tools::subset
