// The text encodings a created table asks a real MariaDB server for: what
// it has is taken, what it lacks falls back to the character set alone and
// then to utf8mb4, and a name that is not an identifier never reaches SQL.
#include "db/catalog/text_storage.hpp"

#include "zc_test/broker_fixture.hpp"

namespace zeradeza_client::db::catalog {
namespace {

class TextStorageTest : public BrokerTest {};

TEST_F(TextStorageTest, EncodingsTheServerHasOrTheNearestItHas) {
    ZC_REQUIRE_RECORD(record, mariadb("text-storage"));
    auto target = run(zc_test::open_connection(*m_broker, record));
    struct Case {
        std::vector<TextEncoding> wanted;
        TextEncoding chosen;
    };
    const Case cases[] = {
        {{{"latin1", "latin1_german1_ci"}}, {"latin1", "latin1_german1_ci"}},
        // Byte-wise Unicode: MariaDB's no-pad binary collation comes first.
        {unicode_by_bytes(), {"utf8mb4", "utf8mb4_nopad_bin"}},
        // A MySQL 8 collation this server lacks: its character set alone.
        {{{"utf8mb4", "utf8mb4_0900_ai_ci"}}, {"utf8mb4", ""}},
        // A collation of another character set is not taken for this one.
        {{{"latin1", "utf8mb4_bin"}}, {"latin1", ""}},
        {{{"no_such_set", "no_such_set_ci"}}, {"utf8mb4", ""}},
        {{{"latin1) COLLATE latin1_bin, (SELECT 1", ""}}, {"utf8mb4", ""}},
        {{}, {"utf8mb4", ""}},
    };
    EncodingProbes probes;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wanted.empty() ? std::string("nothing") : c.wanted.front().charset);
        EXPECT_EQ(run(available_encoding(target, c.wanted, &probes)), c.chosen);
    }
    EXPECT_FALSE(probes.known.contains("latin1) COLLATE latin1_bin, (SELECT 1 "));
}

TEST_F(TextStorageTest, ClausesOfATable) {
    const TextStorage storage{.table = {"utf8mb4", "utf8mb4_bin"}, .columns = {{"name", {"latin1", ""}}}};
    EXPECT_EQ(table_encoding_options(storage), " DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin");
    EXPECT_EQ(column_encoding_clause(storage, "name"), " CHARACTER SET latin1");
    EXPECT_EQ(column_encoding_clause(storage, "other"), "");
    EXPECT_EQ(table_encoding_options(TextStorage{.table = {"utf8mb4", ""}, .columns = {}}), " DEFAULT CHARSET=utf8mb4");
}

} // namespace
} // namespace zeradeza_client::db::catalog
