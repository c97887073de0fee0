// The CREATE TABLE text that recreates a column list on another connection.
#include "db/introspect/create_table_sql.hpp"

#include <gtest/gtest.h>

namespace zeradeza_client::db::introspect {
namespace {

// Each column carries the default "7" and the extra "auto_increment", neither of which occurs in
// an expected text. A statement that began to copy them would therefore fail in each case that has
// columns.
ColumnInfo column(std::string name, std::string type, bool nullable, std::string key = "") {
    return ColumnInfo{.name = std::move(name),
                      .data_type = std::move(type),
                      .nullable = nullable,
                      .key = std::move(key),
                      .default_value = "7",
                      .extra = "auto_increment"};
}

struct Case {
    const char* what;
    std::vector<ColumnInfo> columns;
    const char* expected;
};

TEST(CreateTableSql, WritesOneLineStatement) {
    // A nullable column gets no word of its own; just NOT NULL is written. The key mark is
    // compared without regard to case but as a whole: "pri" and "Pri" count, while "PRIMARY" and
    // "PRI " with a blank do not. Key columns keep the order of the list, so b, a, c gives PRIMARY
    // KEY (`b`, `a`, `c`) and not a sorted one.
    const std::vector<Case> cases = {
        {"primary key after the columns; defaults and extras are not carried",
         {column("id", "INT", false, "PRI"), column("name", "VARCHAR(50)", true)},
         "CREATE TABLE IF NOT EXISTS `s`.`t` (`id` INT NOT NULL, `name` VARCHAR(50), PRIMARY KEY (`id`));"},
        {"empty type becomes TEXT", {column("x", "", true)}, "CREATE TABLE IF NOT EXISTS `s`.`t` (`x` TEXT);"},
        {"backticks doubled in the column and in the key",
         {column("a`b", "INT", false, "PRI")},
         "CREATE TABLE IF NOT EXISTS `s`.`t` (`a``b` INT NOT NULL, PRIMARY KEY (`a``b`));"},
        {"composite key in column order",
         {column("b", "INT", false, "PRI"), column("a", "INT", false, "pri"), column("c", "INT", false, "Pri")},
         "CREATE TABLE IF NOT EXISTS `s`.`t` (`b` INT NOT NULL, `a` INT NOT NULL, `c` INT NOT NULL, PRIMARY KEY "
         "(`b`, `a`, `c`));"},
        {"only a three-letter PRI marks a key",
         {column("a", "INT", false, "PRIMARY"), column("b", "INT", false, "PRI "), column("c", "INT", false, "UNI"),
          column("d", "INT", false, "MUL")},
         "CREATE TABLE IF NOT EXISTS `s`.`t` (`a` INT NOT NULL, `b` INT NOT NULL, `c` INT NOT NULL, `d` INT NOT "
         "NULL);"},
        {"no columns", {}, "CREATE TABLE IF NOT EXISTS `s`.`t` ();"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(create_table_sql("`s`.`t`", c.columns), c.expected);
    }
}

TEST(CreateTableSql, TakesTheTableReferenceAsGiven) {
    // The reference is copied without adding or doubling quotes, while column names are quoted by
    // the function. The caller must therefore quote the table for the target server beforehand.
    EXPECT_EQ(create_table_sql("\"already quoted\"", {column("a", "TEXT", true)}),
              "CREATE TABLE IF NOT EXISTS \"already quoted\" (`a` TEXT);");
}

} // namespace
} // namespace zeradeza_client::db::introspect
