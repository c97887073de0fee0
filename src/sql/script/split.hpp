// Cutting a script typed by the user into statements the way the session
// that runs it reads the text. It is text scanning, not parsing: it knows the
// session's quotes and comments (sql/quoting.hpp) so that a semicolon inside
// them does not end a statement, and nothing about any engine's grammar.
// There is no DELIMITER command, so a routine body is cut at each of its
// semicolons.
#pragma once

#include "sql/quoting.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::sql::script {

// One statement of a script and where the rest of the script begins.
struct StatementPiece {
    // Trimmed of White_Space; never empty.
    std::string_view text;
    // Just after the semicolon that ended it, or the end of the script.
    std::size_t next = 0;
};

// The first statement of `script` at or after byte `from`, read by
// `quoting`, or nothing when only White_Space and semicolons are left. A
// runner that reads the session's rule again after each statement (a SET of
// sql_mode changes it) cuts the rest by the new rule.
std::optional<StatementPiece> next_statement(std::string_view script, std::size_t from, const Quoting& quoting);

// The number, from 1, of the statement of `script` read by `quoting` in
// which a block comment opens that never closes, or nothing when every one
// closes. Such a comment runs to the end of the script and takes every
// statement after it along, which an engine may run as nothing at all.
// `cut` gives the statement that begins at a byte as `quoting` cuts it, for
// a caller that keeps what it cut; next_statement by default.
using StatementCut = std::function<std::optional<StatementPiece>(std::size_t from)>;
std::optional<std::size_t> statement_with_unclosed_comment(std::string_view script, const Quoting& quoting,
                                                           const StatementCut& cut = {});

// Whether a block comment opens in `statement` that never closes, so that it
// runs to the end of the text: only the last statement of a script can hold
// one.
bool opens_comment_never_closed(std::string_view statement, const Quoting& quoting);

// The statements of `script` in order, each trimmed of White_Space and none
// empty. Comments stay inside the statement they stand in; a piece that holds
// only a comment is still a statement. An unclosed quote or block comment runs
// to the end of the script. Never fails.
std::vector<std::string> split_statements(std::string_view script, const Quoting& quoting);

} // namespace zeradeza_client::sql::script
