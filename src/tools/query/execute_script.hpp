// Running a user's script on one open connection: one write check for the
// whole script, one held session for all its statements, the connection's
// statement timeout with a server-side stop, cancellation through the
// script's registry entry, and the result sets of every statement. The script is
// cut and classified the way its session reads it: the check covers every
// reading the session may give it, and the run cuts each next statement by
// the session's rule at that moment.
#pragma once

#include "db/connection/held_connection.hpp"
#include "db/connection/open_conn.hpp"
#include "db/connection/query_registry.hpp"
#include "db/connection/run_error.hpp"
#include "sql/quoting.hpp"
#include "sql/script/statement_kind.hpp"
#include "tools/query/result_set.hpp"
#include "tools/query/script_statements.hpp"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::tools::query {

inline constexpr std::string_view NOTHING_TO_RUN = "Nothing to run.";
// The refusal of a script in which a block comment never closes, with the
// number of the statement where it opens.
inline constexpr std::string_view UNCLOSED_COMMENT =
    "The comment opened in statement {} is never closed, so everything after it would be read as a comment; close "
    "it and run the script again.";

// Proof that a script passed the write check. Only the check can make one,
// so a statement that needs it cannot reach the database by accident.
class WriteAuthorization {
private:
    WriteAuthorization() = default;
    friend std::expected<std::optional<WriteAuthorization>, db::RunError>
    authorize_writes(const model::ConnConfig& config, ScriptStatements& script, const sql::SessionReading& reading,
                     bool allow_writes);
};

// The write check of a whole script, before anything is sent: nothing when
// no statement needs writing (only reads, session statements and pieces of
// nothing but comments) however the session reads the script, the authorization when the connection lets
// it write, else the read-only refusal or the production confirmation. A
// script that writes only by one of the readings needs the authorization
// too. `allow_writes` lifts only the production confirmation. What it cuts
// and reads stays in `script` for the run.
[[nodiscard]] std::expected<std::optional<WriteAuthorization>, db::RunError>
authorize_writes(const model::ConnConfig& config, ScriptStatements& script, const sql::SessionReading& reading,
                 bool allow_writes);

// What one statement gave: every result of its reply in order (a procedure
// call's result sets, then its status), or its failure.
using StatementOutcome = std::expected<std::vector<db::StatementResult>, db::RunError>;

// Runs one statement on the held session and reads what its server
// replied: the rows of each result set it returned (at most MAX_ROWS + 1
// each) and the count of its status, whatever its kind. Reads and unknown
// statements are raced against a cancel; the others are stopped only by the
// server-side kill, as a write abandoned midway would leave its effect
// unknown.
asio::awaitable<StatementOutcome> run_one_statement(std::string statement, sql::script::StatementKind kind,
                                                    db::HeldConnection& held, std::shared_ptr<db::RunningQuery> running,
                                                    std::optional<WriteAuthorization> authorization);

// Runs every statement of `script` in order on one held session and answers
// its result sets, or the first failure (the results of earlier statements
// are dropped; their effects stay). A statement gives one result set per
// result set it returned, in order, or one for its status when it returned
// none; the kind decides whether they carry a rows-affected count, the
// server's reply what they hold. `database`, when not blank, is selected
// instead of the connection's own. On SQLite, whose every call blocks, the
// statements run one after another in one trip to the blocking pool, where a
// cancel and the timeout reach them through the session's interrupt alone
// (which also ends a wait for another program's lock on the file). A
// cancelled or timed out script discards its session; any other ending
// gives it back as a new session starts (see
// HeldConnection::release). Both happen after the answer: the session, or
// the one that takes its place, reaches its pool once clean. Either way a
// transaction left open is rolled back, so the run says so (see
// transaction_end.hpp): a script that ends with one that may hold changes
// fails with ENDED_IN_TRANSACTION, one that ends with an XA transaction
// prepared says where it stays, a failure, cancel or timeout inside one adds
// it to its own text, and a COMMIT that finds no transaction open is refused
// where it can only mislead. Where the transaction wrote into tables that
// cannot roll back, those words name the tables and what they kept, and a
// ROLLBACK the server warns could not undo everything ends the run with the
// server's warning (see kept_writes.hpp). A piece of nothing but comments runs as
// nothing: its result set is empty.
asio::awaitable<std::expected<std::vector<ResultSet>, db::RunError>>
execute_script(db::OpenConn conn, std::string script, std::optional<std::string> database, bool allow_writes,
               std::shared_ptr<db::RunningQuery> running);

} // namespace zeradeza_client::tools::query
