// Which statements are read as the fixed forms that open, end, chain, mark
// or prepare a transaction and change no data, on each engine's reading.
// Only those forms count: anything else a server might read as more (an
// executable comment, a compound block, trailing words) is no fixed form, so
// a runner takes it to change data and a lost change is never left unsaid.
#include "sql/script/classify.hpp"
#include "sql/script/transaction_step.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zeradeza_client::sql::script {
namespace {

// One row of the table: the statement is read by the default quoting of its engine, and both the
// step and the xid text must come out as given here.
struct StepCase {
    model::Engine engine;
    std::string statement;
    TransactionStep step;
    // The xid as the statement spells it, quotes and inner spaces included: "XA PREPARE X'6162',
    // 'b'" gives "X'6162', 'b'", and the trailing join of "xa begin 'g','b',7 join" is left out.
    // It is empty for any row whose form carries no xid, XA RECOVER among them.
    std::string xid;
};

// A form counts only if the statement is used up by it. "COMMIT WORK AND CHAIN NO RELEASE" chains
// and "commit work and no chain no release" is a plain Commit, while "COMMIT AND" stops halfway
// and is None. ROLLBACK TO reads as Savepoint rather than Rollback, because the transaction stays
// open after it.
TEST(TransactionStep, TheFixedFormsAndNothingElse) {
    using enum TransactionStep;
    const auto maria = model::Engine::MariaDb;
    const auto lite = model::Engine::Sqlite;
    const std::vector<StepCase> cases = {
        {maria, "BEGIN", Begin, ""},
        {maria, "begin work", Begin, ""},
        {lite, "Begin  Immediate\n Transaction", Begin, ""},
        {lite, "BEGIN EXCLUSIVE", Begin, ""},
        {maria, "START TRANSACTION", Begin, ""},
        {maria, "start transaction read only", Begin, ""},
        {maria, "START TRANSACTION READ ONLY, WITH CONSISTENT SNAPSHOT", Begin, ""},
        // Plain comments are no code, wherever they stand.
        {maria, "START TRANSACTION /* nothing yet */", Begin, ""},
        {maria, "/* a */ BEGIN -- b", Begin, ""},
        {maria, "BEGIN # note", Begin, ""},
        {lite, "BEGIN /* x */ TRANSACTION -- y", Begin, ""},
        // An executable comment holds what a MySQL-protocol server runs; to
        // SQLite it is a comment.
        {maria, "START /*!50000 TRANSACTION */", None, ""},
        {maria, "START TRANSACTION /*!50000 READ ONLY */", None, ""},
        {lite, "BEGIN /*! anything */", Begin, ""},
        {maria, "/* a */ /*!40101 SET NAMES utf8mb4 */ COMMIT", None, ""},
        {lite, "/*!40101 SET NAMES utf8mb4 */ COMMIT", Commit, ""},
        {maria, "-- a\n# b\n COMMIT", Commit, ""},
        {maria, "COMMIT/* done */", Commit, ""},
        {lite, "end/**/transaction", Commit, ""},
        {maria, "COMMITTED", None, ""},
        {maria, "(COMMIT)", None, ""},
        // MariaDB's compound block runs its body.
        {maria, "BEGIN NOT ATOMIC INSERT INTO t VALUES (1)", None, ""},
        {maria, "START TRANSACTION, READ ONLY", None, ""},
        {maria, "START TRANSACTION READ", None, ""},
        {maria, "START SLAVE", None, ""},
        {maria, "COMMIT", Commit, ""},
        {maria, "commit work and no chain no release", Commit, ""},
        {maria, "COMMIT RELEASE", Commit, ""},
        {maria, "COMMIT AND CHAIN", CommitAndChain, ""},
        {maria, "COMMIT WORK AND CHAIN NO RELEASE", CommitAndChain, ""},
        {maria, "ROLLBACK AND CHAIN", RollbackAndChain, ""},
        {maria, "ROLLBACK", Rollback, ""},
        {lite, "END TRANSACTION", Commit, ""},
        {lite, "ROLLBACK TRANSACTION", Rollback, ""},
        {maria, "COMMIT AND", None, ""},
        {maria, "COMMIT NO", None, ""},
        {maria, "SAVEPOINT s", Savepoint, ""},
        {maria, "ROLLBACK WORK TO SAVEPOINT `s`", Savepoint, ""},
        {lite, "ROLLBACK TO s", Savepoint, ""},
        {maria, "RELEASE SAVEPOINT s", Savepoint, ""},
        {lite, "RELEASE s", Savepoint, ""},
        {maria, "SAVEPOINT", None, ""},
        {maria, "XA START 'x'", XaStart, "'x'"},
        {maria, "xa begin 'g','b',7 join", XaStart, "'g','b',7"},
        {maria, "XA END 'x' SUSPEND FOR MIGRATE", XaEnd, "'x'"},
        {maria, "XA PREPARE /* id */ 'x'", XaPrepare, "'x'"},
        {maria, "XA PREPARE X'6162', 'b'", XaPrepare, "X'6162', 'b'"},
        {maria, "XA COMMIT 'x' ONE PHASE", XaCommit, "'x'"},
        {maria, "XA ROLLBACK 'x'", XaRollback, "'x'"},
        {maria, "XA RECOVER FORMAT='SQL'", XaRecover, ""},
        {maria, "XA PREPARE", None, ""},
        {maria, "XA COMMIT 'x' ONE", None, ""},
        {maria, "XA END 'x' SUSPEND FOR", None, ""},
        {maria, "SELECT 1", None, ""},
        {maria, "SET autocommit = 0", None, ""},
        {maria, "", None, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        // The engine reaches the reader only through the quoting, so that argument alone decides
        // whether an executable comment counts as code.
        const auto read = read_transaction_step(c.statement, Quoting::default_mode(c.engine));
        EXPECT_EQ(read.step, c.step);
        // Checked on each row, not just the XA ones, so a form without an xid must leave it empty.
        EXPECT_EQ(std::string(read.xid), c.xid);
    }
}

// The chaining forms end one transaction and open the next at once, so they count as opening ones
// along with Begin and XaStart. The two lists together name each step the table above expects;
// nothing enumerates them, so a new step has to be added to one of them by hand.
TEST(TransactionStep, OnlyTheOpeningFormsStartATransactionOfTheirOwn) {
    using enum TransactionStep;
    for (auto step : {Begin, CommitAndChain, RollbackAndChain, XaStart})
        EXPECT_TRUE(starts_new_transaction(step));
    for (auto step : {None, Commit, Rollback, Savepoint, XaEnd, XaPrepare, XaCommit, XaRollback, XaRecover})
        EXPECT_FALSE(starts_new_transaction(step));
    // None means "not recognised", not "harmless": even SELECT 1 reads as None. It must therefore
    // count as possibly changing data, while a recognised form such as Savepoint does not.
    EXPECT_FALSE(changes_no_data(None));
    EXPECT_TRUE(changes_no_data(Savepoint));
}

// One row for holds_only_comments, again read by the default quoting of its engine.
struct CommentCase {
    model::Engine engine;
    std::string text;
    bool only_comments;
};

// A single executable comment among plain ones is enough to make the answer false on MariaDB, as
// the row with "-- note" before it shows. On SQLite the same kind of comment is skipped and the
// answer is true. A block comment that never closes still counts as a comment, since no code can
// follow it.
TEST(TransactionStep, APieceOfCommentsHoldsNoCodeUnlessAServerRunsIt) {
    const std::vector<CommentCase> cases = {
        {model::Engine::MariaDb, "-- done", true},
        {model::Engine::MariaDb, "/* x */", true},
        {model::Engine::MariaDb, "# note\n-- more\n", true},
        {model::Engine::Sqlite, "-- next", true},
        {model::Engine::Sqlite, "/* never closed", true},
        {model::Engine::ClickHouse, "-- done", true},
        {model::Engine::MariaDb, "/*!40101 SET NAMES utf8mb4 */", false},
        {model::Engine::MariaDb, "/*M!100100 SELECT 1 */", false},
        {model::Engine::MariaDb, "-- note\n/*!40101 SET NAMES utf8mb4 */ -- more", false},
        {model::Engine::Sqlite, "/*!40101 SET NAMES utf8mb4 */", true},
        // "#" opens no comment on SQLite, and "--x" none on MySQL.
        {model::Engine::Sqlite, "# note", false},
        {model::Engine::MariaDb, "--x", false},
        {model::Engine::MariaDb, "SELECT 1 -- done", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(holds_only_comments(c.text, Quoting::default_mode(c.engine)), c.only_comments);
    }
}

} // namespace
} // namespace zeradeza_client::sql::script
