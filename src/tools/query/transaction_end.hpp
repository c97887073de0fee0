// What a run of a user's script says about transactions. A session goes back
// to its pool as a new session starts, so a transaction the script leaves
// open is rolled back; the run says so in words rather than answer success
// when changes went with it, names the tables that cannot roll back and kept
// theirs all the same, and says where a prepared XA transaction stays.
// A COMMIT that finds no transaction open and can only mislead (the first
// statement of a run, or anywhere on SQLite, which fails it itself) is
// refused with the reason rather than pass for one that kept something.
#pragma once

#include "db/connection/run_error.hpp"
#include "sql/quoting.hpp"
#include "sql/script/classify.hpp"
#include "tools/query/transaction_watch.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::tools::query {

inline constexpr std::string_view ENDED_IN_TRANSACTION =
    "The script ended with a transaction still open, so the transaction was rolled back and none of its changes "
    "were kept. End the script with COMMIT to keep them.";
inline constexpr std::string_view STOPPED_IN_TRANSACTION =
    "The transaction the script had open was rolled back, and none of its changes were kept.";
inline constexpr std::string_view STOPPED_PERHAPS_IN_TRANSACTION =
    "A transaction was open when the last statement began; unless that statement ended it, it was rolled back and "
    "none of its changes were kept.";
// The same three where the transaction had written into tables whose engine
// cannot roll back, which kept it (see KeptTables): the first line says
// whether the rollback undid anything, and one line per table follows.
inline constexpr std::string_view ENDED_IN_TRANSACTION_KEPT_PART =
    "The script ended with a transaction still open, so the transaction was rolled back, except for its changes to "
    "tables that cannot roll back. End the script with COMMIT to keep all of its changes.";
inline constexpr std::string_view ENDED_IN_TRANSACTION_KEPT_ALL =
    "The script ended with a transaction still open, so the transaction was rolled back, but it had changed only "
    "tables that cannot roll back, and they kept every change.";
inline constexpr std::string_view STOPPED_IN_TRANSACTION_KEPT_PART =
    "The transaction the script had open was rolled back, except for its changes to tables that cannot roll back.";
inline constexpr std::string_view STOPPED_IN_TRANSACTION_KEPT_ALL =
    "The transaction the script had open was rolled back, but it had changed only tables that cannot roll back, and "
    "they kept every change.";
inline constexpr std::string_view STOPPED_PERHAPS_IN_TRANSACTION_KEPT =
    "A transaction was open when the last statement began; unless that statement ended it, it was rolled back, "
    "except for its changes to tables that cannot roll back.";
// One table that kept what was written into it: its name, its engine and
// the statements that wrote it (kept_statements_phrase).
inline constexpr std::string_view KEPT_IN_TABLE =
    "Not rolled back: {} uses the {} engine, which cannot roll back, so it kept what {} wrote into it.";
// A write into a table that cannot roll back which no table named accounts
// for, with the number of the statement that made it, and without one.
inline constexpr std::string_view KEPT_BY_STATEMENT_IN_UNKNOWN_TABLE =
    "Not rolled back: statement {} wrote into a table that cannot roll back, which kept what it wrote; the run "
    "cannot tell which table.";
inline constexpr std::string_view KEPT_IN_UNKNOWN_TABLE =
    "Not rolled back: the transaction wrote into a table that cannot roll back, which kept what was written; the "
    "run cannot tell which table, nor which statement wrote it.";
// A rollback the server answered with its warning that some changes stayed:
// the statement's number and text, the warning's words and number. The run
// stops there: the statements after it were written for changes undone.
inline constexpr std::string_view ROLLBACK_KEPT_CHANGES =
    "Statement {} ({}) did not undo everything: the server warned \"{}\" ({}), so the script stopped there.";

// The words on an XA transaction that the script prepared and did not end,
// which outlasts the session the run gives back: its identifier three times.
inline constexpr std::string_view STILL_PREPARED =
    "The XA transaction {0} that the script prepared is still there after the run, with its changes and its "
    "locks, until XA COMMIT {0} commits it or XA ROLLBACK {0} ends it.";
inline constexpr std::string_view NOTHING_TO_COMMIT_FIRST =
    "COMMIT found no open transaction, so it committed nothing. A transaction does not outlast the run that opened "
    "it: one still open when a run ends is rolled back.";
inline constexpr std::string_view NOTHING_TO_COMMIT_AUTOCOMMITTED =
    "COMMIT found no open transaction, so it committed nothing: each statement before it was committed as it ran.";
inline constexpr std::string_view NOTHING_TO_COMMIT_ENDED =
    "COMMIT found no open transaction, so it committed nothing: the transaction opened before it in this script had "
    "already ended.";

// The answer of a script that ran to its end leaving a transaction as
// `left` says, when that is an answer of its own: ENDED_IN_TRANSACTION for
// one rolled back with its changes, the words on a prepared XA transaction;
// nothing when the script's results are its answer.
std::optional<db::RunError> ended_with(const LeftTransaction& left);
// `error` followed, on a line of its own, by what became of the transaction;
// its kind (and so its marker) is kept.
db::RunError with_left_transaction(db::RunError error, const LeftTransaction& left);

// "statement 4", "statements 2, 3 and 5", "statements 2, 3, 5, 7, 8 and 4
// more": the statements of a script by their places in it, in order, each
// named up to six of them, five and a count of the rest past that.
std::string kept_statements_phrase(const std::vector<std::size_t>& statements);

// The lines on what `kept` kept, each after a line break: KEPT_IN_TABLE per
// table, then the line on a write no table accounts for. Empty for nothing.
std::string kept_lines(const KeptTables& kept);

// The failure of a run whose statement `number`, `statement`, was a
// rollback the server warned kept changes (its warning's `message` and
// `code`), followed by what `kept` says was kept.
db::RunError rollback_kept_changes(std::size_t number, std::string_view statement, std::string_view message,
                                   std::string_view code, const KeptTables& kept);

// Whether the statement commits the open transaction: COMMIT, and on SQLite
// END, its other spelling.
bool is_commit(std::string_view statement, const sql::Quoting& quoting);
bool is_commit(const sql::script::StatementOpening& statement, const sql::Quoting& quoting);

// What ran before a COMMIT that found no transaction open.
enum class BeforeCommit : std::uint8_t {
    // Nothing of this script: the COMMIT opens it.
    Nothing,
    // Statements after none of which a transaction was open.
    Autocommitted,
    // Statements that opened a transaction which had ended by then.
    EndedTransaction,
};

// The refusal of a COMMIT that found no transaction open, or nothing when
// it is to be sent. On the MySQL protocol such a COMMIT after statements of
// its own script is the habit of ending each change with one: the server
// commits nothing, loses nothing and answers OK, so the script goes on. As
// the first statement of a run it can only stand for a transaction of an
// earlier run, which did not outlast it, so it is refused; SQLite fails it
// itself, so there it is always refused, with the reason.
std::optional<db::RunError> refuse_commit(BeforeCommit before, const sql::Quoting& quoting);

} // namespace zeradeza_client::tools::query
