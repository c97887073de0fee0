// A cell of a plain-text (not prepared) MySQL-protocol result as the value
// the binary protocol gives for the same column, so that one set of cell
// rules reads both and a value shows the same text whichever way its
// statement travelled.
#pragma once

#include "db/engine/mysql/row.hpp"

#include <string_view>

namespace zeradeza_client::db::mysql {

// Reads the server's text of one non-NULL cell of `column` into `value`,
// reusing its buffers. Integers, floats and temporal values are parsed into
// the kinds the binary protocol binds them as; every other type keeps its
// bytes. A text that does not parse as its type is kept as bytes, which the
// cell rules then show as they show an undecodable value.
void read_text_value(const MySqlColumn& column, std::string_view text, MySqlValue& value);

} // namespace zeradeza_client::db::mysql
