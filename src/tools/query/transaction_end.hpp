// What a run of a user's script says about transactions. A session goes back
// to its pool as a new session starts, so a transaction the script leaves
// open is rolled back; the run says so in words rather than answer success,
// and a COMMIT that finds no transaction open is refused with the reason
// rather than pass for one that kept something.
#pragma once

#include "db/connection/held_connection.hpp"
#include "db/connection/run_error.hpp"
#include "sql/quoting.hpp"
#include "sql/script/statement_kind.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace zeradeza_client::tools::query {

inline constexpr std::string_view ENDED_IN_TRANSACTION =
    "The script ended with a transaction still open, so the transaction was rolled back and none of its changes "
    "were kept. End the script with COMMIT to keep them.";
inline constexpr std::string_view STOPPED_IN_TRANSACTION =
    "The transaction the script had open was rolled back, and none of its changes were kept.";
inline constexpr std::string_view STOPPED_PERHAPS_IN_TRANSACTION =
    "A transaction was open when the last statement began; unless that statement ended it, it was rolled back and "
    "none of its changes were kept.";
inline constexpr std::string_view NOTHING_TO_COMMIT_FIRST =
    "COMMIT found no open transaction, so it committed nothing. A transaction does not outlast the run that opened "
    "it: one still open when a run ends is rolled back.";
inline constexpr std::string_view NOTHING_TO_COMMIT_AUTOCOMMITTED =
    "COMMIT found no open transaction, so it committed nothing: each statement before it was committed as it ran.";
inline constexpr std::string_view NOTHING_TO_COMMIT_ENDED =
    "COMMIT found no open transaction, so it committed nothing: the transaction opened before it in this script had "
    "already ended.";

// What became of a transaction open when a script stopped.
enum class LeftTransaction : std::uint8_t {
    // None was open, or the one open had changed nothing.
    Nothing,
    // One that may have held changes, rolled back with the session.
    RolledBack,
    // One that was open when a statement began that was stopped midway and
    // might have ended it first (a COMMIT, DDL that commits before it runs).
    RolledBackUnlessEnded,
};

// Whether the statement is one of the fixed forms that only open a
// transaction (BEGIN, START TRANSACTION and their options), which hold no
// expression and so change no data. Any other text, a comment in it
// included, may change data.
bool opens_transaction_only(std::string_view statement);

// A transaction found open with `open`, rolled back with the session;
// `touched` says whether a statement that may change data ran in it (the
// engine's word alone would count a transaction that BEGIN IMMEDIATE or
// START TRANSACTION opened and nothing used).
LeftTransaction left_by(std::optional<db::OpenTransaction> open, bool touched);
// A transaction open (`before`, `touched` as above) when a statement of
// `kind` began that was stopped midway. A read cannot end a transaction;
// any other statement may.
LeftTransaction left_by_stopped(std::optional<db::OpenTransaction> before, bool touched,
                                sql::script::StatementKind kind);

// The answer of a script that ran to its end leaving a transaction open
// that may have held changes: ENDED_IN_TRANSACTION.
db::RunError ended_in_transaction();
// `error` followed, on a line of its own, by what became of the transaction;
// its kind (and so its marker) is kept.
db::RunError with_left_transaction(db::RunError error, LeftTransaction left);

// Whether the statement commits the open transaction: COMMIT, and on SQLite
// END, its other spelling.
bool is_commit(std::string_view statement, const sql::Quoting& quoting);

// What ran before a COMMIT that found no transaction open.
enum class BeforeCommit : std::uint8_t {
    // Nothing of this script: the COMMIT opens it.
    Nothing,
    // Statements after none of which a transaction was open.
    Autocommitted,
    // Statements that opened a transaction which had ended by then.
    EndedTransaction,
};

// The refusal of a COMMIT that found no transaction open, not sent.
db::RunError nothing_to_commit(BeforeCommit before);

} // namespace zeradeza_client::tools::query
