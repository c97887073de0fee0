// A cell of a plain-text (not prepared) MySQL-protocol result as the value
// the binary protocol gives for the same column, so that one set of cell
// rules reads both and a value shows the same text whichever way its
// statement travelled.
#pragma once

#include "db/engine/mysql/row.hpp"

#include <string_view>

namespace zeradeza_client::db::mysql {

// The kind the binary protocol binds `column`'s cells as: every integer type
// as a 64-bit integer signed by the column's flag, the two float types as
// themselves, temporal types as date and time parts, NULL as nothing, and
// every other type as its bytes.
MySqlValue::Kind bound_kind(const MySqlColumn& column);

// Reads the server's text of one non-NULL cell of `column` into `value`,
// reusing its buffers, into the kind bound_kind gives the column. A text that does not parse as its type is kept as
// bytes, which the cell rules then show as they show an undecodable value.
void read_text_value(const MySqlColumn& column, std::string_view text, MySqlValue& value);

} // namespace zeradeza_client::db::mysql
