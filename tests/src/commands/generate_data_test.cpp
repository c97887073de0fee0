// generate_data on real servers: keys continuing after the table's largest,
// values the server accepts for each type, statements of 200 rows in one
// transaction.
#include "data_tool_fixture.hpp"

namespace zeradeza_client::commands {
namespace {

class GenerateData : public DataToolTest {
protected:
    zc_test::Bytes args(const std::string& id, const std::string& database, const std::string& table,
                        std::uint32_t count, bool confirm = false) {
        return zc_test::msg().arr(5).str(id).str(database).str(table).uint(count).boolean(confirm);
    }
};

TEST_F(GenerateData, ContinuesTheKeyWithValuesOfEachType) {
    ZC_REQUIRE_DB(database, open_mariadb("m"));
    const auto table = db::quote_ident(database) + ".customers";
    execute("m", {"CREATE TABLE " + table +
                      " (id INT PRIMARY KEY, email VARCHAR(60) NOT NULL, full_name VARCHAR(60), country CHAR(2), "
                      "created DATETIME(6), birthday DATE, active TINYINT(1), balance DECIMAL(10,2), visits INT, "
                      "bio VARCHAR(50))",
                  "INSERT INTO " + table + " (id, email) VALUES (41, 'old@example.org')"});
    EXPECT_EQ(call_as<std::uint64_t>("generate_data", args("m", database, "customers", 250)), 250u);
    EXPECT_EQ(scalar("m", "SELECT CONCAT(COUNT(*), ':', MIN(id), ':', MAX(id)) FROM " + table + " WHERE id > 41"),
              "250:42:291");
    // The e-mail carries the row number, which is the key.
    EXPECT_EQ(scalar("m", "SELECT COUNT(*) FROM " + table +
                              " WHERE id > 41 AND email <> CONCAT('user', id, "
                              "'@example.com')"),
              "0");
    EXPECT_EQ(scalar("m", "SELECT COUNT(*) FROM " + table +
                              " WHERE id > 41 AND (YEAR(created) <> 2024 OR SECOND(created) <> 0 OR DAY(created) > 28 "
                              "OR YEAR(birthday) <> 2024 OR active NOT IN (0, 1) OR visits NOT BETWEEN 0 AND 9999 "
                              "OR balance NOT BETWEEN 0 AND 999.99 OR full_name NOT LIKE '% %' OR LENGTH(country) <> 2 "
                              "OR bio NOT LIKE '% %')"),
              "0");

    // A count of 0 still makes one row.
    EXPECT_EQ(call_as<std::uint64_t>("generate_data", args("m", database, "customers", 0)), 1u);
    EXPECT_EQ(scalar("m", "SELECT MAX(id) FROM " + table), "292");
}

TEST_F(GenerateData, WithoutIntegerKeyRowsCountFromOne) {
    ASSERT_TRUE(open_sqlite("s"));
    execute("s", {"CREATE TABLE t (code TEXT PRIMARY KEY, contact_email TEXT)"});
    EXPECT_EQ(call_as<std::uint64_t>("generate_data", args("s", "main", "t", 3)), 3u);
    auto rows = fetch("s", "SELECT contact_email FROM t ORDER BY contact_email");
    const std::vector<model::Row> expected = {{"user1@example.com"}, {"user2@example.com"}, {"user3@example.com"}};
    EXPECT_EQ(rows.rows, expected);
}

TEST_F(GenerateData, RejectedValueRollsBackEveryRow) {
    ZC_REQUIRE_DB(database, open_mariadb("m"));
    const auto table = db::quote_ident(database) + ".bad";
    // A person's name cannot go into an integer column named name.
    execute("m", {"CREATE TABLE " + table + " (id INT PRIMARY KEY, name INT)"});
    auto error = call_error("generate_data", args("m", database, "bad", 250));
    EXPECT_NE(error.find("Incorrect integer value"), std::string::npos) << error;
    EXPECT_EQ(scalar("m", "SELECT COUNT(*) FROM " + table), "0");
    EXPECT_EQ(call_error("generate_data", args("m", database, "missing", 5)),
              "command failed: no columns found for `missing`");
}

} // namespace
} // namespace zeradeza_client::commands
