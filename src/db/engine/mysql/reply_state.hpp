// What a MySQL-protocol OK reply says beyond its status flags, read off the
// reply Connector/C holds: the session trackers' items (the transaction's
// state, the system variables a statement set, the characteristics given to
// the next transaction) and the rows an UPDATE matched. Only an OK reply
// carries these; after an error or the end of a result set's rows the
// connector still holds an earlier reply's, so a session reads them only
// right after an OK reply.
#pragma once

#include "db/engine/transaction_writes.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

struct st_mysql;

namespace zeradeza_client::db::mysql {

// What the transaction-state tracker (session_track_transaction_info)
// reports the open transaction has written, or nothing when the reply
// reports no state (it did not change since the server last reported it).
std::optional<TransactionWrites> reported_transaction_writes(st_mysql* mysql);

// Whether the reply names `variable` among the system variables its
// statement set (session_track_system_variables), in any letter case.
bool reports_variable_set(st_mysql* mysql, std::string_view variable);

// Whether the reply says the statement gave the next transaction
// characteristics of its own (session_track_transaction_info =
// CHARACTERISTICS reports them as the statements that would set them).
bool reports_transaction_characteristics(st_mysql* mysql);

// The rows an UPDATE found to change, from its reply's info text ("Rows
// matched: 1  Changed: 0  Warnings: 0" in the server's message language,
// whose words vary but whose three counts come in this order); nothing when
// the text is not of that shape.
std::optional<std::uint64_t> rows_matched(const char* info);

} // namespace zeradeza_client::db::mysql
