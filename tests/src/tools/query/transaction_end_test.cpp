// Which statements the runner takes for a COMMIT, which such COMMITs that
// find no transaction open it refuses, and the words it gives on what became
// of a transaction.
#include "tools/query/transaction_end.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::tools::query {
namespace {

// The engine belongs to the case because the same text can count differently: END commits in
// SQLite but not in MariaDB.
struct CommitCase {
    model::Engine engine;
    std::string statement;
    bool commits;
};

TEST(TransactionEnd, CommitAndItsSqliteSpellingAreCommits) {
    // Letter case, an optional trailing word and a leading comment must not hide a commit. XA
    // COMMIT does not count because COMMIT is not its first word, and in the SELECT the word
    // stands only inside a literal.
    const std::vector<CommitCase> cases = {
        {model::Engine::MariaDb, "COMMIT", true},
        {model::Engine::MariaDb, "commit work", true},
        {model::Engine::MariaDb, "/* done */ COMMIT", true},
        {model::Engine::MariaDb, "END", false},
        {model::Engine::MariaDb, "XA COMMIT 'x'", false},
        {model::Engine::MariaDb, "ROLLBACK", false},
        {model::Engine::Sqlite, "COMMIT TRANSACTION", true},
        {model::Engine::Sqlite, "END", true},
        {model::Engine::Sqlite, "end transaction", true},
        {model::Engine::Sqlite, "SELECT 'COMMIT'", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        // The engine reaches is_commit only through the quoting, so that is what tells the two END
        // cases apart.
        EXPECT_EQ(is_commit(c.statement, sql::Quoting::default_mode(c.engine)), c.commits);
    }
}

struct RefusalCase {
    model::Engine engine;
    BeforeCommit before;
    // No value means the COMMIT is let through to the server; otherwise this is the exact text
    // expected in the error's detail.
    std::optional<std::string_view> refusal;
};

TEST(TransactionEnd, ACommitThatFindsNothingIsRefusedWhereItCanOnlyMislead) {
    const std::vector<RefusalCase> cases = {
        {model::Engine::MariaDb, BeforeCommit::Nothing, NOTHING_TO_COMMIT_FIRST},
        {model::Engine::ZeradEza, BeforeCommit::Nothing, NOTHING_TO_COMMIT_FIRST},
        {model::Engine::MariaDb, BeforeCommit::Autocommitted, std::nullopt},
        {model::Engine::MySql, BeforeCommit::EndedTransaction, std::nullopt},
        {model::Engine::Sqlite, BeforeCommit::Nothing, NOTHING_TO_COMMIT_FIRST},
        {model::Engine::Sqlite, BeforeCommit::Autocommitted, NOTHING_TO_COMMIT_AUTOCOMMITTED},
        {model::Engine::Sqlite, BeforeCommit::EndedTransaction, NOTHING_TO_COMMIT_ENDED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.before));
        const auto refused = refuse_commit(c.before, sql::Quoting::default_mode(c.engine));
        // Presence is compared first and ends the test on a mismatch, so when refused holds a
        // value below, c.refusal holds one too and can be dereferenced.
        ASSERT_EQ(refused.has_value(), c.refusal.has_value());
        if (refused) {
            EXPECT_EQ(refused->detail, *c.refusal);
        }
    }
}

TEST(TransactionEnd, APreparedTransactionIsNamedAndNeverSaidToBeRolledBack) {
    // The id is one ready-written string with its quotes and commas, and the message repeats it
    // unchanged in all three places, so that the XA statements in it can be copied as they stand.
    const LeftTransaction prepared{LeftTransaction::Kind::Prepared, "'g','b',1"};
    const std::string words = "The XA transaction 'g','b',1 that the script prepared is still there after the run, "
                              "with its changes and its locks, until XA COMMIT 'g','b',1 commits it or XA ROLLBACK "
                              "'g','b',1 ends it.";
    const auto ended = ended_with(prepared);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->detail, words);
    // The run's own error keeps its kind; the words on the transaction are only added to its
    // detail, on a new line.
    const auto failed = with_left_transaction(db::run_cancelled(), prepared);
    EXPECT_EQ(failed.kind, db::RunErrorKind::Cancelled);
    EXPECT_EQ(failed.detail, db::run_cancelled().detail + "\n" + words);
    // A default-made LeftTransaction stands for nothing left behind, so there is no error to
    // report.
    EXPECT_FALSE(ended_with(LeftTransaction{}));
    EXPECT_EQ(ended_with({LeftTransaction::Kind::RolledBack, {}})->detail, ENDED_IN_TRANSACTION);
}

} // namespace
} // namespace zeradeza_client::tools::query
