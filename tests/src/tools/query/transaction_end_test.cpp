// Which statements the runner takes for ones that only open a transaction,
// and so for statements that leave no change to lose, and which for a
// COMMIT. Only the fixed forms count as the first: anything else a server
// might read as more (a comment, a compound block, a savepoint that follows
// changes) is taken to change data, so a rolled-back change is never left
// unsaid.
#include "tools/query/transaction_end.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zeradeza_client::tools::query {
namespace {

struct OpeningCase {
    std::string statement;
    bool opens_only;
};

TEST(TransactionEnd, OnlyTheFixedFormsOpenATransactionAndNothingElse) {
    const std::vector<OpeningCase> cases = {
        {"BEGIN", true},
        {"begin work", true},
        {"Begin  Immediate\n Transaction", true},
        {"BEGIN EXCLUSIVE", true},
        {"START TRANSACTION", true},
        {"start transaction read only", true},
        {"START TRANSACTION WITH CONSISTENT SNAPSHOT", true},
        // A comment may hold what a server runs.
        {"BEGIN /* note */", false},
        {"START /*!50000 TRANSACTION */", false},
        // MariaDB's compound block runs its body.
        {"BEGIN NOT ATOMIC INSERT INTO t VALUES (1)", false},
        {"SAVEPOINT s", false},
        {"START SLAVE", false},
        {"SELECT 1", false},
        {"START TRANSACTION, READ ONLY", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        EXPECT_EQ(opens_transaction_only(c.statement), c.opens_only);
    }
}

struct CommitCase {
    model::Engine engine;
    std::string statement;
    bool commits;
};

TEST(TransactionEnd, CommitAndItsSqliteSpellingAreCommits) {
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
        EXPECT_EQ(is_commit(c.statement, sql::Quoting::default_mode(c.engine)), c.commits);
    }
}

} // namespace
} // namespace zeradeza_client::tools::query
