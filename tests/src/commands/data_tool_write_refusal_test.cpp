// The writing data tools refuse a read-only target, ask before a production
// target and, where they say so, refuse ClickHouse; nothing is written when
// they refuse. (A ClickHouse target of the transfer fails later, at its
// transaction: see the transfer tests.)
#include "data_tool_fixture.hpp"

namespace zeradeza_client::commands {
namespace {

using model::Environment;

class WriteRefusal : public DataToolTest {
protected:
    void SetUp() override {
        model::ConnConfig locked;
        locked.name = "locked";
        locked.read_only = true;
        locked.environment = Environment::Prod;
        model::ConnConfig live;
        live.name = "Live orders";
        // The read-only file is opened read-only, so it is filled first.
        const std::vector<std::string> table = {"CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)",
                                                "INSERT INTO t VALUES (1, 'x')"};
        ASSERT_TRUE(open_sqlite("src", {}, table));
        ASSERT_TRUE(open_sqlite("ro", locked, table));
        ASSERT_TRUE(open_sqlite("prod", live, table));
    }

    static zc_test::Bytes transfer(const std::string& target, bool confirm) {
        return zc_test::msg()
            .arr(8)
            .str("src")
            .str("main")
            .str(target)
            .str("main")
            .arr(1)
            .str("t")
            .boolean(false)
            .boolean(true)
            .boolean(confirm);
    }
    static zc_test::Bytes import(const std::string& target, bool confirm) {
        return zc_test::msg().arr(6).str(target).str("main").str("t").str("id,v\n2,y\n").boolean(true).boolean(confirm);
    }
    static zc_test::Bytes generate(const std::string& target, bool confirm) {
        return zc_test::msg().arr(5).str(target).str("main").str("t").uint(3).boolean(confirm);
    }
};

const std::string READ_ONLY = "command failed: Connection 'locked' is read-only — refusing to write.";
const std::string CONFIRM =
    "command failed: PRODUCTION_CONFIRM_REQUIRED: this operation targets the production connection 'Live orders'.";

TEST_F(WriteRefusal, ReadOnlyAndProductionTargets) {
    struct Case {
        const char* command;
        zc_test::Bytes (*args)(const std::string&, bool);
    };
    for (const Case& c :
         {Case{"transfer_data", transfer}, Case{"import_csv", import}, Case{"generate_data", generate}}) {
        SCOPED_TRACE(c.command);
        const auto before = scalar("prod", "SELECT COUNT(*) FROM t");
        // A confirmation never lifts read-only.
        EXPECT_EQ(call_error(c.command, c.args("ro", true)), READ_ONLY);
        EXPECT_EQ(call_error(c.command, c.args("prod", false)), CONFIRM);
        EXPECT_EQ(scalar("ro", "SELECT COUNT(*) FROM t"), "1");
        EXPECT_EQ(scalar("prod", "SELECT COUNT(*) FROM t"), before);
        EXPECT_TRUE(call(c.command, c.args("prod", true)));
    }
    // The confirmed transfer cleared and copied, the import added 2, the
    // generator 3.
    EXPECT_EQ(scalar("prod", "SELECT COUNT(*) FROM t"), "5");
}

TEST_F(WriteRefusal, ClickHouse) {
    ZC_REQUIRE_RECORD(record, clickhouse("ch"));
    record.read_only = true;
    ASSERT_TRUE(open(record));
    // The generator names itself, whatever else the connection is.
    EXPECT_EQ(call_error("generate_data", generate("ch", true)),
              "command failed: Data generation is not available on ClickHouse: it has no row-addressable updates and "
              "no transactions, so this cannot mean here what it means elsewhere. Write the statement in the editor "
              "instead.");
    // The import has no such test: the read-only refusal comes first.
    EXPECT_EQ(call_error("import_csv", import("ch", true)),
              "command failed: Connection 'ch' is read-only — refusing to write.");
}

} // namespace
} // namespace zeradeza_client::commands
