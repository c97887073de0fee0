// Which table a statement of a script writes, as a run names the tables that
// kept what a rolled-back transaction wrote, and the words it gives them.
#include "tools/query/kept_writes.hpp"
#include "tools/query/transaction_end.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zeradeza_client::tools::query {
namespace {

// Checks how a run explains a rollback that could not undo everything, using plain values and no
// server. `written_table` finds the table a statement writes; a `KeptTables` then holds the tables
// and statement numbers concerned, and `kept_lines` turns it into text. A `LeftTransaction`
// carries the same data into `ended_with` or `with_left_transaction`, while
// `rollback_kept_changes` covers a ROLLBACK that the server warned about. `kept_by_m` and `M_KEPT`
// describe the same table and must be changed together.
struct WrittenTableCase {
    std::string statement;
    // The database selected when the statement runs; an empty string means that none is.
    std::string database;
    std::optional<WrittenTable> written;
};

TEST(KeptWrites, AStatementNamesTheOneTableItWritesOrNone) {
    const auto quoting = sql::Quoting::default_mode(model::Engine::MariaDb);
    // Names come out unquoted: `x y`.`m``n` becomes database "x y" and table "m`n", the doubled
    // backtick standing for one. Letter case is kept, and a table that is merely read, such as `n`
    // in the subquery of the UPDATE, does not make the target ambiguous.
    const std::vector<WrittenTableCase> cases = {
        // What cannot be named: no table of its own, several, a function.
        {"SELECT add_row()", "d", std::nullopt},
        {"CALL fill()", "d", std::nullopt},
        {"UPDATE m JOIN n ON m.id = n.id SET m.v = n.v", "d", std::nullopt},
        {"UPDATE m, n SET m.v = 1, n.v = 2", "d", std::nullopt},
        {"DELETE m FROM m JOIN n ON m.id = n.id", "d", std::nullopt},
        {"DELETE FROM m USING m JOIN n ON m.id = n.id", "d", std::nullopt},
        {"UPDATE (SELECT 1) AS x SET a = 1", "d", std::nullopt},
        {"LOAD DATA INFILE '/tmp/f' INTO TABLE m", "d", std::nullopt},
        // The server may run what an executable comment holds, or not.
        {"INSERT /*! INTO n */ INTO m VALUES (1)", "d", std::nullopt},
        {"INSERT /*M!100000 IGNORE */ INTO m VALUES (1)", "d", std::nullopt},
        // An unqualified name with no database selected names nothing.
        {"INSERT INTO m VALUES (1)", "", std::nullopt},
        {"INSERT INTO a.b.c VALUES (1)", "d", std::nullopt},
        {"INSERT INTO m VALUES (", "d", std::nullopt},
        // One plain table, in the database selected or the one named.
        {"INSERT INTO m VALUES (2, 2)", "d", WrittenTable{"d", "m"}},
        {"insert ignore into `x y`.`m``n` (id) select 1", "d", WrittenTable{"x y", "m`n"}},
        {"REPLACE m SET id = 1", "d", WrittenTable{"d", "m"}},
        {"INSERT INTO m VALUES (1, 1) ON DUPLICATE KEY UPDATE v = v + 1", "d", WrittenTable{"d", "m"}},
        {"/* note */ UPDATE LOW_PRIORITY x.m SET v = 0 WHERE id IN (SELECT id FROM n)", "d", WrittenTable{"x", "m"}},
        {"DELETE FROM m WHERE id = 1 ORDER BY id LIMIT 1", "d", WrittenTable{"d", "m"}},
        {"DELETE QUICK FROM `M` WHERE id = 1", "d", WrittenTable{"d", "M"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        EXPECT_EQ(written_table(c.statement, quoting, c.database), c.written);
    }
    // Double quotes name a table where the session reads them as names.
    const auto ansi =
        sql::Quoting::for_session(model::Engine::MariaDb, sql::Backslashes::Escape, sql::DoubleQuotes::Names);
    // The database in the statement wins over the selected one, so the result is "d" and not "e".
    EXPECT_EQ(written_table("INSERT INTO \"d\".\"m\" VALUES (1)", ansi, "e"), (WrittenTable{"d", "m"}));
}

TEST(KeptWrites, StatementsAreListedByPlaceAndCountedPastSix) {
    // Up to six numbers are written out. From seven on, only the first five are, so seven give "2
    // more" and the phrase never ends in "1 more".
    const std::vector<std::pair<std::vector<std::size_t>, std::string>> cases = {
        {{4}, "statement 4"},
        {{2, 3}, "statements 2 and 3"},
        {{2, 3, 5}, "statements 2, 3 and 5"},
        {{1, 2, 3, 4, 5}, "statements 1, 2, 3, 4 and 5"},
        {{1, 2, 3, 4, 5, 6}, "statements 1, 2, 3, 4, 5 and 6"},
        {{2, 4, 6, 8, 10, 12, 14}, "statements 2, 4, 6, 8, 10 and 2 more"},
    };
    for (const auto& [statements, phrase] : cases)
        EXPECT_EQ(kept_statements_phrase(statements), phrase);
}

// A transaction that wrote `m` (MyISAM) and maybe more.
KeptTables kept_by_m(bool undone_elsewhere) {
    KeptTables kept;
    // The table's quoted name, its engine, and the numbers of the statements that wrote to it.
    kept.tables = {{"`d`.`m`", "MyISAM", {2, 4}}};
    // Decides between two wordings: false says that the transaction had changed only tables that
    // keep their changes, true that the rollback worked except for those tables.
    kept.undone_elsewhere = undone_elsewhere;
    return kept;
}

// The line expected for `kept_by_m`. It starts with a line break because it is appended straight
// to a message.
constexpr std::string_view M_KEPT = "\nNot rolled back: `d`.`m` uses the MyISAM engine, which cannot roll back, so it "
                                    "kept what statements 2 and 4 wrote into it.";

TEST(KeptWrites, ARollbackIsNeverSaidToHaveUndoneWhatATableKept) {
    // Nothing kept: the words stay as they were.
    EXPECT_EQ(ended_with({LeftTransaction::Kind::RolledBack, {}})->detail, ENDED_IN_TRANSACTION);

    LeftTransaction only_kept{LeftTransaction::Kind::RolledBack, {}, kept_by_m(false)};
    // No advice to add COMMIT here: the rollback undid nothing, so there is no lost change that a
    // COMMIT would have saved.
    EXPECT_EQ(ended_with(only_kept)->detail,
              "The script ended with a transaction still open, so the transaction was rolled back, but it had "
              "changed only tables that cannot roll back, and they kept every change." +
                  std::string(M_KEPT));
    LeftTransaction also_undone{LeftTransaction::Kind::RolledBack, {}, kept_by_m(true)};
    // Here other tables did lose their changes, so the advice to end the script with COMMIT
    // appears.
    EXPECT_EQ(ended_with(also_undone)->detail,
              "The script ended with a transaction still open, so the transaction was rolled back, except for its "
              "changes to tables that cannot roll back. End the script with COMMIT to keep all of its changes." +
                  std::string(M_KEPT));

    // A failure keeps its kind, and so its marker, with the words after it.
    const auto timed_out = with_left_transaction(db::run_timed_out(1), only_kept);
    // Unlike `ended_with`, which words the end of a script, `with_left_transaction` extends an
    // existing failure. The kind has to survive so that a timeout is still recognised as one.
    EXPECT_EQ(timed_out.kind, db::RunErrorKind::Timeout);
    EXPECT_EQ(timed_out.detail, db::run_timed_out(1).detail +
                                    "\nThe transaction the script had open was rolled back, but it had changed only "
                                    "tables that cannot roll back, and they kept every change." +
                                    std::string(M_KEPT));
    EXPECT_EQ(with_left_transaction(db::run_failed("boom"), also_undone).detail,
              "boom\nThe transaction the script had open was rolled back, except for its changes to tables that "
              "cannot roll back." +
                  std::string(M_KEPT));
    // This kind is for a last statement that may itself have ended the transaction, so the text
    // makes the rollback conditional instead of stating it.
    LeftTransaction perhaps{LeftTransaction::Kind::RolledBackUnlessEnded, {}, kept_by_m(true)};
    EXPECT_EQ(with_left_transaction(db::run_cancelled(), perhaps).detail,
              db::run_cancelled().detail +
                  "\nA transaction was open when the last statement began; unless that statement ended it, it was "
                  "rolled back, except for its changes to tables that cannot roll back." +
                  std::string(M_KEPT));
}

TEST(KeptWrites, AWriteNoTableAccountsForIsSaidPlainly) {
    KeptTables by_statement;
    // Holds the number of a statement whose table could not be determined.
    by_statement.unnamed = 3;
    EXPECT_EQ(kept_lines(by_statement), "\nNot rolled back: statement 3 wrote into a table that cannot roll back, "
                                        "which kept what it wrote; the run cannot tell which table.");
    KeptTables unknown;
    // Zero is a value of its own, meaning that not even the statement is known. It differs from
    // leaving the field alone, which adds no line, as the empty `KeptTables` below shows.
    unknown.unnamed = 0;
    EXPECT_EQ(kept_lines(unknown), "\nNot rolled back: the transaction wrote into a table that cannot roll back, "
                                   "which kept what was written; the run cannot tell which table, nor which "
                                   "statement wrote it.");
    // Named tables come first.
    auto both = kept_by_m(true);
    both.tables.push_back({"`e`.`n`", "MEMORY", {7}});
    both.unnamed = 5;
    // A single statement takes the singular, "statement 7". The named tables keep the order of the
    // list.
    EXPECT_EQ(kept_lines(both), std::string(M_KEPT) +
                                    "\nNot rolled back: `e`.`n` uses the MEMORY engine, which cannot roll back, so "
                                    "it kept what statement 7 wrote into it.\nNot rolled back: statement 5 wrote into "
                                    "a table that cannot roll back, which kept what it wrote; the run cannot tell "
                                    "which table.");
    // Nothing at all, not even a line break, so the result can be appended to a message without a
    // check.
    EXPECT_EQ(kept_lines(KeptTables{}), "");
}

TEST(KeptWrites, ARollbackThatKeptChangesQuotesTheServer) {
    const std::string message = "Some non-transactional changed tables couldn't be rolled back";
    // The statement is quoted without its surrounding blanks and line break, so "\n  ROLLBACK "
    // appears as (ROLLBACK).
    EXPECT_EQ(rollback_kept_changes(3, "\n  ROLLBACK ", message, "1196", kept_by_m(true)).detail,
              "Statement 3 (ROLLBACK) did not undo everything: the server warned \"Some non-transactional changed "
              "tables couldn't be rolled back\" (1196), so the script stopped there." +
                  std::string(M_KEPT));
    // A long statement is quoted in part.
    const std::string savepoint = "ROLLBACK TO SAVEPOINT " + std::string(70, 's');
    const auto failure = rollback_kept_changes(9, savepoint, message, "1196", KeptTables{});
    EXPECT_EQ(failure.kind, db::RunErrorKind::Failed);
    // The statement has 92 characters, 22 before the name and 70 in it. The first 80 are quoted,
    // followed by an ellipsis, and since nothing was recorded as kept, no further line follows.
    EXPECT_EQ(failure.detail, "Statement 9 (" + savepoint.substr(0, 80) +
                                  "…) did not undo everything: the server warned \"Some non-transactional changed "
                                  "tables couldn't be rolled back\" (1196), so the script stopped there.");
}

} // namespace
} // namespace zeradeza_client::tools::query
