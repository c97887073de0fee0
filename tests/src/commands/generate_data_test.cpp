// generate_data on real servers: keys continuing after the table's largest
// up to their type's, values the server accepts for each type, statements of
// 200 rows in one transaction, and foreign keys that reference rows their
// tables hold.
#include "data_tool_fixture.hpp"
#include "mariadb_client.hpp"

#include <fmt/format.h>

#include <array>
#include <regex>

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

// The key is the e-mail, which carries the row number: a key of made-up
// words would repeat now and then, as the generator draws from the clock.
TEST_F(GenerateData, WithoutIntegerKeyRowsCountFromOne) {
    ASSERT_TRUE(open_sqlite("s"));
    execute("s", {"CREATE TABLE t (code TEXT, contact_email TEXT PRIMARY KEY)"});
    EXPECT_EQ(call_as<std::uint64_t>("generate_data", args("s", "main", "t", 3)), 3u);
    auto rows = fetch("s", "SELECT contact_email FROM t ORDER BY contact_email");
    const std::vector<model::Row> expected = {{"user1@example.com"}, {"user2@example.com"}, {"user3@example.com"}};
    EXPECT_EQ(rows.rows, expected);
}

// A SQLite table keeps what an application stored in its TEXT key: blobs
// (Python's sqlite3 stores bytes so), a text that is not UTF-8, and the
// blob and the text of the same bytes as two keys. Rows that reference it
// take those values, never the text they show.
TEST_F(GenerateData, ReferencesKeysAsTheyAreStored) {
    ASSERT_TRUE(open_sqlite("s"));
    execute("s", {"CREATE TABLE tokens (token TEXT NOT NULL PRIMARY KEY, issued TEXT)",
                  "CREATE TABLE uses (id INTEGER PRIMARY KEY, token TEXT NOT NULL REFERENCES tokens (token))",
                  "INSERT INTO tokens (token) VALUES (X'9F00A1FF'), (X'9F00A1FE'), (CAST(X'FF61' AS TEXT)), "
                  "(X'636166C3A9'), ('caf\xC3\xA9')"});
    EXPECT_EQ(call_as<std::uint64_t>("generate_data", args("s", "main", "uses", 200)), 200u);
    // Each reference equals its key in bytes and class, which = compares.
    EXPECT_EQ(scalar("s", "SELECT COUNT(*) FROM uses u JOIN tokens t ON t.token = u.token"), "200");
    EXPECT_EQ(scalar("s", "SELECT COUNT(DISTINCT typeof(token)) FROM uses"), "2");
    EXPECT_EQ(fetch("s", "PRAGMA foreign_key_check").rows, std::vector<model::Row>{});
}

TEST_F(GenerateData, RejectedValueRollsBackEveryRow) {
    ZC_REQUIRE_DB(database, open_mariadb("m"));
    const auto table = db::quote_ident(database) + ".bad";
    // Numbers up to 9999 overflow a TINYINT in some of 250 rows.
    execute("m", {"CREATE TABLE " + table + " (id INT PRIMARY KEY, level TINYINT)"});
    auto error = call_error("generate_data", args("m", database, "bad", 250));
    EXPECT_NE(error.find("Out of range value"), std::string::npos) << error;
    EXPECT_EQ(scalar("m", "SELECT COUNT(*) FROM " + table), "0");
    EXPECT_EQ(call_error("generate_data", args("m", database, "missing", 5)),
              "command failed: no columns found for `missing`");
}

// A CHECK constraint every generated row breaks: the server numbers that
// failure past its older range (4025), and it reads as every engine error.
TEST_F(GenerateData, BrokenCheckConstraintIsTheServersError) {
    ZC_REQUIRE_DB(database, open_mariadb("m"));
    const auto table = db::quote_ident(database) + ".app_period";
    execute("m", {"CREATE TABLE " + table + " (id INT PRIMARY KEY, nights INT, CONSTRAINT stay CHECK (nights < 0))"});
    EXPECT_EQ(
        call_error("generate_data", args("m", database, "app_period", 5)),
        fmt::format("command failed: Server error 23000: CONSTRAINT `stay` failed for `{}`.`app_period`", database));
    EXPECT_EQ(scalar("m", "SELECT COUNT(*) FROM " + table), "0");
}

// A primary key that a foreign key fills takes its referenced table's keys,
// however near its type's top the table's largest is; the rows number their
// e-mails on from that largest, and from 1 once past the top, rather than
// round from the type's minimum.
TEST_F(GenerateData, KeyFilledByAReferenceNearItsTypesTopNumbersFromOne) {
    ZC_REQUIRE_DB(database, open_mariadb("m"));
    const auto p = db::quote_ident(database) + ".";
    execute("m", {"CREATE TABLE " + p + "users (id BIGINT PRIMARY KEY)",
                  "CREATE TABLE " + p +
                      "profiles (user_id BIGINT PRIMARY KEY, email VARCHAR(60) NOT NULL, FOREIGN KEY (user_id) "
                      "REFERENCES " +
                      p + "users (id))",
                  "INSERT INTO " + p + "users VALUES (1), (2), (9223372036854775807)",
                  "INSERT INTO " + p + "profiles VALUES (9223372036854775807, 'top@example.org')"});
    EXPECT_EQ(call_as<std::uint64_t>("generate_data", args("m", database, "profiles", 2)), 2u);
    EXPECT_EQ(mariadb_lines("ZC_MARIADB_PORT", "SELECT user_id FROM " + p + "profiles ORDER BY user_id"),
              (std::vector<std::string>{"1", "2", "9223372036854775807"}));
    EXPECT_EQ(mariadb_lines("ZC_MARIADB_PORT", "SELECT email FROM " + p + "profiles ORDER BY email"),
              (std::vector<std::string>{"top@example.org", "user1@example.com", "user2@example.com"}));
}

// A key at or near the largest value its type holds, on MariaDB and in a
// SQLite file: a run that would pass that value is refused before anything
// is written, and the rows that still fit take the type's last values, as
// the engine's own client reads them.
struct KeyTop {
    const char* name;
    bool sqlite;
    const char* type;
    // The type as the catalogue writes it.
    const char* shown;
    // The type's four largest values, smallest first.
    std::array<const char*, 4> top;
};

constexpr std::array<const char*, 4> INT64_TOP = {"9223372036854775804", "9223372036854775805", "9223372036854775806",
                                                  "9223372036854775807"};

const KeyTop KEY_TOPS[] = {
    {"BigInt", false, "BIGINT", "bigint(20)", INT64_TOP},
    {"BigIntUnsigned",
     false,
     "BIGINT UNSIGNED",
     "bigint(20) unsigned",
     {"18446744073709551612", "18446744073709551613", "18446744073709551614", "18446744073709551615"}},
    {"SmallInt", false, "SMALLINT", "smallint(6)", {"32764", "32765", "32766", "32767"}},
    {"SmallIntUnsigned", false, "SMALLINT UNSIGNED", "smallint(5) unsigned", {"65532", "65533", "65534", "65535"}},
    {"TinyInt", false, "TINYINT", "tinyint(4)", {"124", "125", "126", "127"}},
    {"TinyIntUnsigned", false, "TINYINT UNSIGNED", "tinyint(3) unsigned", {"252", "253", "254", "255"}},
    {"MediumInt", false, "MEDIUMINT", "mediumint(9)", {"8388604", "8388605", "8388606", "8388607"}},
    {"MediumIntUnsigned",
     false,
     "MEDIUMINT UNSIGNED",
     "mediumint(8) unsigned",
     {"16777212", "16777213", "16777214", "16777215"}},
    {"Int", false, "INT", "int(11)", {"2147483644", "2147483645", "2147483646", "2147483647"}},
    {"IntUnsigned",
     false,
     "INT UNSIGNED",
     "int(10) unsigned",
     {"4294967292", "4294967293", "4294967294", "4294967295"}},
    // The rowid itself, an ordinary column that would keep a larger number
    // as a REAL, and one whose name says unsigned: all 64 signed bits.
    {"SqliteInteger", true, "INTEGER", "INTEGER", INT64_TOP},
    {"SqliteInt", true, "INT", "INT", INT64_TOP},
    {"SqliteBigIntUnsigned", true, "BIGINT UNSIGNED", "BIGINT UNSIGNED", INT64_TOP},
};

void PrintTo(const KeyTop& c, std::ostream* out) {
    *out << c.name;
}

class GenerateKeyTop : public GenerateData, public testing::WithParamInterface<KeyTop> {};

TEST_P(GenerateKeyTop, PassingTheTypesLargestKeyIsRefusedAndTheRestFit) {
    const auto& c = GetParam();
    std::string path;
    if (c.sqlite) {
        path = zc_test::scratch_dir(unique("key-top")) + "/keys.db";
        sqlite3* file = nullptr;
        sqlite3_open(path.c_str(), &file);
        sqlite3_close(file);
    }
    ZC_REQUIRE_DB(database, c.sqlite ? std::string(open_sqlite_file("k", path) ? "main" : "") : open_mariadb("k"));
    const auto table = c.sqlite ? std::string("k") : db::quote_ident(database) + ".k";
    execute("k",
            {"CREATE TABLE " + table + " (id " + c.type + " PRIMARY KEY, email VARCHAR(60) NOT NULL, note VARCHAR(20))",
             "INSERT INTO " + table + " VALUES (" + c.top[0] + ", 'first@example.org', 'kept')"});
    // Each row's key and e-mail, as the engine's client prints them.
    const auto rows = [&] {
        const std::string sql = "SELECT id, email FROM " + table + " ORDER BY id";
        if (!c.sqlite) return mariadb_lines("ZC_MARIADB_PORT", sql);
        const auto ran = zc_test::shell("sqlite3 -batch -tabs " + zc_test::shell_quote(path) + " " +
                                        zc_test::shell_quote(sql) + " 2>&1");
        EXPECT_EQ(ran.status, 0) << ran.out;
        return output_lines(ran);
    };
    std::vector<std::string> expected = {std::string(c.top[0]) + "\tfirst@example.org"};
    const auto why = fmt::format("`id` ({}) goes no higher than {}, and `k` already holds ", c.shown, c.top[3]);

    EXPECT_EQ(call_error("generate_data", args("k", database, "k", 4)),
              "command failed: The primary key of `k` can take at most 3 new rows here: " + why + c.top[0] +
                  ", so no rows were generated. Ask for 3 rows or fewer.");
    EXPECT_EQ(rows(), expected);

    EXPECT_EQ(call_as<std::uint64_t>("generate_data", args("k", database, "k", 3)), 3u);
    for (std::size_t i = 1; i < c.top.size(); ++i)
        expected.push_back(fmt::format("{}\tuser{}@example.com", c.top[i], c.top[i]));
    EXPECT_EQ(rows(), expected);
    if (c.sqlite) {
        EXPECT_EQ(scalar("k", "SELECT COUNT(*) FROM k WHERE typeof(id) <> 'integer'"), "0");
    }

    EXPECT_EQ(call_error("generate_data", args("k", database, "k", 1)),
              "command failed: The primary key of `k` can take no new rows here: " + why + c.top[3] +
                  ", so no rows were generated.");
    EXPECT_EQ(rows(), expected);
}

INSTANTIATE_TEST_SUITE_P(Types, GenerateKeyTop, testing::ValuesIn(KEY_TOPS),
                         [](const auto& info) { return std::string(info.param.name); });

// Generation into tables with foreign keys, the same on MariaDB and SQLite.
class GenerateReferences : public GenerateData, public testing::WithParamInterface<bool> {
protected:
    // Opens MariaDB (false) or a SQLite file (true) under "g"; the database
    // its tables go in, or empty when the service is missing.
    std::string open_engine() {
        if (GetParam()) return open_sqlite("g") ? "main" : "";
        return open_mariadb("g");
    }

    // What qualifies a table of `database`.
    std::string prefix(const std::string& database) const { return GetParam() ? "" : db::quote_ident(database) + "."; }

    // Rows numbered 1 to `rows` in the id column of `table`.
    void number_rows(const std::string& p, const std::string& table, int rows) {
        std::string values;
        for (int id = 1; id <= rows; ++id)
            values += (id > 1 ? ", (" : "(") + std::to_string(id) + ")";
        execute("g", {"INSERT INTO " + p + table + " (id) VALUES " + values});
    }

    // How many different combinations of `columns` the rows of `table` hold.
    std::string distinct(const std::string& p, const std::string& table, const std::string& columns) {
        return scalar("g", "SELECT COUNT(*) FROM (SELECT DISTINCT " + columns + " FROM " + p + table + ") d");
    }

    // The rental table of the DVD-rental sample: a unique key over the
    // rental's date and two references, and a trigger that gives every row
    // the same date (NOW() on MariaDB, fixed on SQLite, whose triggers cannot
    // change the row they insert), so only the references tell rows apart.
    void create_rentals(const std::string& p, int inventory, int customers) {
        const std::string stamp =
            GetParam() ? "CREATE TRIGGER stamp AFTER INSERT ON rental BEGIN UPDATE rental SET rental_date = "
                         "'2024-06-01 00:00:00' WHERE rental_id = NEW.rental_id; END"
                       : "CREATE TRIGGER " + p + "stamp BEFORE INSERT ON " + p +
                             "rental FOR EACH ROW SET NEW.rental_date = NOW()";
        execute("g",
                {"CREATE TABLE " + p + "inventory (id INT PRIMARY KEY, film VARCHAR(20))",
                 "CREATE TABLE " + p + "customer (id INT PRIMARY KEY, email VARCHAR(60))",
                 "CREATE TABLE " + p +
                     "rental (rental_id INT PRIMARY KEY, rental_date DATETIME NOT NULL, inventory_id INT NOT "
                     "NULL, customer_id INT NOT NULL, FOREIGN KEY (inventory_id) REFERENCES " +
                     p + "inventory (id), FOREIGN KEY (customer_id) REFERENCES " + p + "customer (id))",
                 "CREATE UNIQUE INDEX rental_date ON " + p + "rental (rental_date, inventory_id, customer_id)", stamp});
        number_rows(p, "inventory", inventory);
        number_rows(p, "customer", customers);
    }

    // Rows of `child` whose key columns, none NULL, match no row of `parent`.
    std::string orphans(const std::string& p, const std::string& child, const std::string& columns,
                        const std::string& parent, const std::string& match) {
        return scalar("g", "SELECT COUNT(*) FROM " + p + child + " c WHERE " + columns +
                               " AND NOT EXISTS (SELECT 1 FROM " + p + parent + " p WHERE " + match + ")");
    }
};

TEST_P(GenerateReferences, EveryRowReferencesARowThatExists) {
    ZC_REQUIRE_DB(database, open_engine());
    const auto p = prefix(database);
    execute("g", {
                     "CREATE TABLE " + p + "users (id INT PRIMARY KEY, email VARCHAR(60))",
                     "CREATE TABLE " + p + "coupons (code VARCHAR(10) PRIMARY KEY)",
                     // user_id would get 1..1000 by its name; parent_id
                     // references the table itself.
                     "CREATE TABLE " + p +
                         "orders (id INT PRIMARY KEY, user_id INT NOT NULL, coupon VARCHAR(10) NULL, parent_id INT "
                         "NULL, FOREIGN KEY (user_id) REFERENCES " +
                         p + "users (id), FOREIGN KEY (coupon) REFERENCES " + p +
                         "coupons (code), FOREIGN KEY (parent_id) REFERENCES " + p + "orders (id))",
                     "CREATE TABLE " + p +
                         "lines (order_id INT NOT NULL, n INT NOT NULL, PRIMARY KEY (order_id, n), FOREIGN KEY "
                         "(order_id) REFERENCES " +
                         p + "orders (id))",
                     // A key over two columns: drawn apart, its halves would
                     // seldom name one line.
                     "CREATE TABLE " + p +
                         "shipments (id INT PRIMARY KEY, order_id INT NOT NULL, line_n INT NOT NULL, FOREIGN KEY "
                         "(order_id, line_n) REFERENCES " +
                         p + "lines (order_id, n))",
                     "INSERT INTO " + p + "users VALUES (7, 'a@x'), (9, 'b@x')",
                     "INSERT INTO " + p + "coupons VALUES ('SPRING'), ('FALL')",
                 });

    // The table is empty, so the self-reference has nothing to name yet.
    EXPECT_EQ(call_as<std::uint64_t>("generate_data", args("g", database, "orders", 300)), 300u);
    EXPECT_EQ(scalar("g", "SELECT COUNT(*) FROM " + p + "orders WHERE user_id IN (7, 9) AND parent_id IS NULL"), "300");
    EXPECT_EQ(orphans(p, "orders", "c.coupon IS NOT NULL", "coupons", "p.code = c.coupon"), "0");
    // A nullable key is sometimes NULL and mostly not.
    const auto with_coupon = std::stoi(scalar("g", "SELECT COUNT(*) FROM " + p + "orders WHERE coupon IS NOT NULL"));
    EXPECT_GT(with_coupon, 150);
    EXPECT_LT(with_coupon, 300);

    // The second run's parents are rows of the first.
    EXPECT_EQ(call_as<std::uint64_t>("generate_data", args("g", database, "orders", 300)), 300u);
    EXPECT_EQ(scalar("g", "SELECT COUNT(*) FROM " + p + "orders WHERE id > 300 AND parent_id > 300"), "0");
    EXPECT_GT(std::stoi(scalar("g", "SELECT COUNT(*) FROM " + p + "orders WHERE parent_id IS NOT NULL")), 150);
    EXPECT_EQ(orphans(p, "orders", "c.parent_id IS NOT NULL", "orders", "p.id = c.parent_id"), "0");

    execute("g", {"INSERT INTO " + p + "lines SELECT id, id % 7 FROM " + p + "orders"});
    EXPECT_EQ(call_as<std::uint64_t>("generate_data", args("g", database, "shipments", 250)), 250u);
    EXPECT_EQ(orphans(p, "shipments", "1 = 1", "lines", "p.order_id = c.order_id AND p.n = c.line_n"), "0");
    EXPECT_GT(std::stoi(scalar("g", "SELECT COUNT(DISTINCT order_id) FROM " + p + "shipments")), 100);
}

TEST_P(GenerateReferences, EmptyReferencedTableRefusesBeforeAnythingIsWritten) {
    ZC_REQUIRE_DB(database, open_engine());
    const auto p = prefix(database);
    execute("g", {
                     "CREATE TABLE " + p + "warehouses (id INT PRIMARY KEY, code VARCHAR(5) NOT NULL)",
                     "CREATE TABLE " + p + "depots (id INT PRIMARY KEY)",
                     "CREATE TABLE " + p +
                         "stock (id INT PRIMARY KEY, note VARCHAR(20), warehouse_id INT NOT NULL, FOREIGN KEY "
                         "(warehouse_id) REFERENCES " +
                         p + "warehouses (id))",
                     // Its first row could reference only itself.
                     "CREATE TABLE " + p + "chain (id INT PRIMARY KEY, prev_id INT NOT NULL, FOREIGN KEY (prev_id) " +
                         "REFERENCES " + p + "chain (id))",
                     // Two keys to empty tables, the nullable one first: only
                     // the NOT NULL one refuses.
                     "CREATE TABLE " + p +
                         "moves (id INT PRIMARY KEY, origin_id INT NULL, stock_id INT NOT NULL, FOREIGN KEY "
                         "(origin_id) REFERENCES " +
                         p + "depots (id), FOREIGN KEY (stock_id) REFERENCES " + p + "stock (id))",
                 });
    EXPECT_EQ(call_error("generate_data", args("g", database, "stock", 50)),
              "command failed: `warehouses` has no rows for `stock`.`warehouse_id` to reference, so no rows were "
              "generated. Add rows to `warehouses` first.");
    EXPECT_EQ(call_error("generate_data", args("g", database, "chain", 5)),
              "command failed: `chain` has no rows for `chain`.`prev_id` to reference, so no rows were generated. Add "
              "rows to `chain` first.");
    EXPECT_EQ(call_error("generate_data", args("g", database, "moves", 5)),
              "command failed: `stock` has no rows for `moves`.`stock_id` to reference, so no rows were generated. "
              "Add rows to `stock` first.");
    for (const char* table : {"stock", "chain", "moves"})
        EXPECT_EQ(scalar("g", std::string("SELECT COUNT(*) FROM ") + p + table), "0") << table;

    // With its parent filled, the same table fills; the nullable key to the
    // still empty table stays NULL.
    execute("g", {"INSERT INTO " + p + "warehouses VALUES (3, 'N'), (4, 'S')"});
    EXPECT_EQ(call_as<std::uint64_t>("generate_data", args("g", database, "stock", 50)), 50u);
    EXPECT_EQ(scalar("g", "SELECT COUNT(*) FROM " + p + "stock WHERE warehouse_id IN (3, 4)"), "50");
    EXPECT_EQ(call_as<std::uint64_t>("generate_data", args("g", database, "moves", 40)), 40u);
    EXPECT_EQ(orphans(p, "moves", "c.stock_id IS NOT NULL", "stock", "p.id = c.stock_id"), "0");
    EXPECT_EQ(scalar("g", "SELECT COUNT(*) FROM " + p + "moves WHERE origin_id IS NULL AND stock_id IS NOT NULL"),
              "40");
}

// Each key used to draw from as many referenced rows as rows asked: a run
// of 50 took its pairs from 50 × 50, and repeated one about four times in
// ten (1 - e^-0.49); a run of 1,000 from 1,000 × 300, eight times in ten
// (1 - e^-1.66). All of 30 runs of 50 and 10 runs of 1,000 passed with a
// chance below 10^-6 and 10^-7. Now no run repeats a pair, not even one of
// an earlier run in the same second.
TEST_P(GenerateReferences, UniqueKeyOverTwoReferencesNeverRepeatsThem) {
    ZC_REQUIRE_DB(database, open_engine());
    const auto p = prefix(database);
    create_rentals(p, 3000, 300);
    for (int run = 0; run < 30; ++run)
        ASSERT_EQ(call_as<std::uint64_t>("generate_data", args("g", database, "rental", 50)), 50u) << "run " << run;
    for (int run = 0; run < 10; ++run)
        ASSERT_EQ(call_as<std::uint64_t>("generate_data", args("g", database, "rental", 1000)), 1000u) << "run " << run;

    EXPECT_EQ(scalar("g", "SELECT COUNT(*) FROM " + p + "rental"), "11500");
    EXPECT_EQ(distinct(p, "rental", "inventory_id, customer_id"), "11500");
    if (GetParam()) {
        EXPECT_EQ(distinct(p, "rental", "rental_date"), "1");
    }
    EXPECT_EQ(orphans(p, "rental", "1 = 1", "inventory", "p.id = c.inventory_id"), "0");
    EXPECT_EQ(orphans(p, "rental", "1 = 1", "customer", "p.id = c.customer_id"), "0");
    // The pairs come from the whole of both tables.
    EXPECT_GT(std::stoi(scalar("g", "SELECT MAX(inventory_id) FROM " + p + "rental")), 2900);
    EXPECT_EQ(distinct(p, "rental", "customer_id"), "300");
}

// A unique key whose columns the value rules fill: 10 country codes and 256
// pairs of words make 2,560 combinations, which 1,000 rows drawn freely
// would repeat almost surely (1 - e^-195).
TEST_P(GenerateReferences, UniqueKeyOverRuleFilledColumnsNeverRepeatsThem) {
    ZC_REQUIRE_DB(database, open_engine());
    const auto p = prefix(database);
    execute("g", {"CREATE TABLE " + p +
                      "tags (id INT PRIMARY KEY, country CHAR(2) NOT NULL, label VARCHAR(20) NOT NULL, note "
                      "VARCHAR(20))",
                  "CREATE UNIQUE INDEX country_label ON " + p + "tags (country, label)",
                  "CREATE TABLE " + p + "places (id INT PRIMARY KEY, country CHAR(2) NOT NULL)",
                  "CREATE UNIQUE INDEX one_each ON " + p + "places (country)"});
    EXPECT_EQ(call_as<std::uint64_t>("generate_data", args("g", database, "tags", 1000)), 1000u);
    EXPECT_EQ(distinct(p, "tags", "country, label"), "1000");
    // The next run takes none of the combinations the table holds.
    EXPECT_EQ(call_as<std::uint64_t>("generate_data", args("g", database, "tags", 1000)), 1000u);
    EXPECT_EQ(distinct(p, "tags", "country, label"), "2000");

    // Ten codes make ten rows and no more.
    EXPECT_EQ(call_error("generate_data", args("g", database, "places", 11)),
              "command failed: The unique key `one_each` of `places` can take at most 10 new rows here: the "
              "generator's rules give only 10 values of `country`, so no rows were generated. Ask for 10 rows or "
              "fewer.");
    EXPECT_EQ(call_as<std::uint64_t>("generate_data", args("g", database, "places", 10)), 10u);
    EXPECT_EQ(distinct(p, "places", "country"), "10");
    const auto error = call_error("generate_data", args("g", database, "places", 1));
    EXPECT_TRUE(error.starts_with("command failed: The unique key `one_each` of `places` can take no new rows "
                                  "here: "))
        << error;
    EXPECT_EQ(scalar("g", "SELECT COUNT(*) FROM " + p + "places"), "10");
}

TEST_P(GenerateReferences, TooFewReferencedRowsAreRefusedBeforeAnythingIsWritten) {
    ZC_REQUIRE_DB(database, open_engine());
    const auto p = prefix(database);
    create_rentals(p, 4, 3);
    execute("g", {"CREATE TABLE " + p + "users (id INT PRIMARY KEY)",
                  "CREATE TABLE " + p +
                      "profiles (id INT PRIMARY KEY, user_id INT NOT NULL, bio VARCHAR(40), FOREIGN KEY (user_id) "
                      "REFERENCES " +
                      p + "users (id))",
                  "CREATE UNIQUE INDEX user_once ON " + p + "profiles (user_id)"});
    number_rows(p, "users", 5);
    execute("g", {"INSERT INTO " + p + "profiles VALUES (1, 1, 'a'), (2, 2, 'b')"});

    // The server sets the date, so only the 4 × 3 pairs of references tell
    // rentals apart.
    EXPECT_EQ(call_error("generate_data", args("g", database, "rental", 13)),
              "command failed: The unique key `rental_date` of `rental` can take at most 12 new rows here: "
              "`inventory` and `customer` give only 12 combinations of `inventory_id`, `customer_id`, so no rows "
              "were generated. Ask for 12 rows or fewer.");
    EXPECT_EQ(scalar("g", "SELECT COUNT(*) FROM " + p + "rental"), "0");
    EXPECT_EQ(call_as<std::uint64_t>("generate_data", args("g", database, "rental", 12)), 12u);
    EXPECT_EQ(distinct(p, "rental", "inventory_id, customer_id"), "12");

    // Two of the five users have their profile already.
    EXPECT_EQ(call_error("generate_data", args("g", database, "profiles", 4)),
              "command failed: The unique key `user_once` of `profiles` can take at most 3 new rows here: `users` "
              "gives only 3 values of `user_id` that no row of `profiles` holds yet, so no rows were generated. Ask "
              "for 3 rows or fewer.");
    EXPECT_EQ(scalar("g", "SELECT COUNT(*) FROM " + p + "profiles"), "2");
    EXPECT_EQ(call_as<std::uint64_t>("generate_data", args("g", database, "profiles", 3)), 3u);
    EXPECT_EQ(distinct(p, "profiles", "user_id"), "5");
    EXPECT_EQ(call_error("generate_data", args("g", database, "profiles", 1)),
              "command failed: The unique key `user_once` of `profiles` can take no new rows here: `users` gives no "
              "value of `user_id` that no row of `profiles` holds yet, so no rows were generated. Add rows to "
              "`users` first.");
    EXPECT_EQ(scalar("g", "SELECT COUNT(*) FROM " + p + "profiles"), "5");
}

// A link table keyed by its two references, the first of which is also the
// first integer column of its primary key: the references fill it, not the
// row number, and the combinations the table holds are not taken again.
TEST_P(GenerateReferences, PrimaryKeyOfTwoReferencesTakesTheCombinationsLeft) {
    ZC_REQUIRE_DB(database, open_engine());
    const auto p = prefix(database);
    execute("g", {"CREATE TABLE " + p + "actor (id INT PRIMARY KEY)", "CREATE TABLE " + p + "film (id INT PRIMARY KEY)",
                  "CREATE TABLE " + p +
                      "film_actor (actor_id INT NOT NULL, film_id INT NOT NULL, PRIMARY KEY (actor_id, film_id), "
                      "FOREIGN KEY (actor_id) REFERENCES " +
                      p + "actor (id), FOREIGN KEY (film_id) REFERENCES " + p + "film (id))"});
    number_rows(p, "actor", 20);
    number_rows(p, "film", 30);
    // 500 of the 600 pairs.
    execute("g", {"INSERT INTO " + p + "film_actor SELECT a.id, f.id FROM " + p + "actor a, " + p +
                  "film f WHERE a.id <= 16 OR (a.id = 17 AND f.id <= 20)"});
    EXPECT_EQ(call_error("generate_data", args("g", database, "film_actor", 101)),
              "command failed: The primary key of `film_actor` can take at most 100 new rows here: `actor` and "
              "`film` give only 100 combinations of `actor_id`, `film_id` that no row of `film_actor` holds yet, so "
              "no rows were generated. Ask for 100 rows or fewer.");
    EXPECT_EQ(call_as<std::uint64_t>("generate_data", args("g", database, "film_actor", 100)), 100u);
    EXPECT_EQ(distinct(p, "film_actor", "actor_id, film_id"), "600");
    EXPECT_EQ(orphans(p, "film_actor", "1 = 1", "actor", "p.id = c.actor_id"), "0");
}

INSTANTIATE_TEST_SUITE_P(Engines, GenerateReferences, testing::Values(false, true),
                         [](const auto& info) { return info.param ? std::string("Sqlite") : std::string("MariaDb"); });

// Columns named like people, places or last events whose types hold no
// text, on both MariaDB servers (by the port's variable) and a SQLite file
// (empty): each gets a value of its type, and text columns still get names;
// a generated column gets none.
class GenerateByType : public GenerateData, public testing::WithParamInterface<std::string> {};

TEST_P(GenerateByType, NamedColumnsOfOtherTypesTakeTheirTypesValue) {
    const bool sqlite = GetParam().empty();
    ZC_REQUIRE_DB(database, sqlite ? std::string(open_sqlite("g") ? "main" : "") : open_mariadb("g", GetParam()));
    const auto p = sqlite ? std::string() : db::quote_ident(database) + ".";
    // SQLite has no ON UPDATE; the column's type is what counts.
    const std::string stamped = sqlite ? "" : " ON UPDATE CURRENT_TIMESTAMP";
    execute("g", {
                     "CREATE TABLE " + p + "countries (country_id INT PRIMARY KEY, code CHAR(2))",
                     "INSERT INTO " + p + "countries VALUES (3, 'FR'), (5, 'JP')",
                     "CREATE TABLE " + p +
                         "customers (id INT PRIMARY KEY, surname VARCHAR(40) NOT NULL, first_name TEXT NOT NULL, "
                         "last_update TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP" +
                         stamped +
                         ", first_seen DATE NOT NULL, last_login DATETIME NULL, country_id INT NOT NULL, "
                         "home_country_id INT NULL, email_count INT NOT NULL, doubled_count INT AS (email_count * "
                         "2) VIRTUAL, FOREIGN KEY (home_country_id) REFERENCES " +
                         p + "countries (country_id))",
                     // The same column name, this time under a key.
                     "CREATE TABLE " + p +
                         "addresses (id INT PRIMARY KEY, country_id INT NOT NULL, last_update TIMESTAMP NOT NULL "
                         "DEFAULT CURRENT_TIMESTAMP, FOREIGN KEY (country_id) REFERENCES " +
                         p + "countries (country_id))",
                 });
    EXPECT_EQ(call_as<std::uint64_t>("generate_data", args("g", database, "customers", 250)), 250u);
    EXPECT_EQ(call_as<std::uint64_t>("generate_data", args("g", database, "addresses", 50)), 50u);

    const std::string date = "2024-(0[1-9]|1[0-2])-(0[1-9]|1[0-9]|2[0-8])";
    const std::string date_time = date + " ([01][0-9]|2[0-3]):[0-5][0-9]:00";
    const std::string name = "[A-Z][a-z]+";
    struct Column {
        const char* table;
        const char* name;
        std::string shape;
        // Bounds of a number, when the shape is one.
        long low = 0;
        long high = 0;
    };
    const Column columns[] = {
        {"customers", "surname", name},
        {"customers", "first_name", name},
        {"customers", "last_update", date_time},
        {"customers", "first_seen", date},
        {"customers", "last_login", date_time},
        {"customers", "country_id", "[0-9]+", 1, 1000},
        {"customers", "email_count", "[0-9]+", 0, 9999},
        {"addresses", "country_id", "3|5"},
        {"addresses", "last_update", date_time},
    };
    for (const auto& column : columns) {
        SCOPED_TRACE(std::string(column.table) + "." + column.name);
        const auto rows = fetch("g", fmt::format("SELECT {} FROM {}{}", column.name, p, column.table));
        ASSERT_FALSE(rows.rows.empty());
        const std::regex shape(column.shape);
        for (const auto& row : rows.rows) {
            ASSERT_TRUE(row.at(0));
            const auto& value = *row.at(0);
            EXPECT_TRUE(std::regex_match(value, shape)) << value;
            if (column.high != 0) {
                EXPECT_GE(std::stol(value), column.low) << value;
                EXPECT_LE(std::stol(value), column.high) << value;
            }
        }
    }
    // The generated column is the server's to fill.
    EXPECT_EQ(scalar("g", "SELECT COUNT(*) FROM " + p + "customers WHERE doubled_count <> email_count * 2"), "0");
    // A nullable key references a row that exists, or none.
    EXPECT_EQ(scalar("g", "SELECT COUNT(*) FROM " + p + "customers WHERE home_country_id IS NOT NULL AND " +
                              "home_country_id NOT IN (3, 5)"),
              "0");
}

INSTANTIATE_TEST_SUITE_P(Targets, GenerateByType, testing::Values("ZC_MARIADB_PORT", "ZC_ZERADEZA_PORT", ""),
                         [](const auto& info) { return info.param.empty() ? std::string("Sqlite") : info.param; });

} // namespace
} // namespace zeradeza_client::commands
