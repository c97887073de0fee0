// What the table-tool command tests share: one real connection per engine
// with a database (or SQLite file) of the test's own, and the table-tool
// commands called through the command table with encoded arguments.
#pragma once

#include "commands/types/browse_tables.hpp"
#include "commands/types/designer_tables.hpp"
#include "commands/types/edit_tables.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "schema_command_fixture.hpp"
#include "wire/encode.hpp"

#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace zeradeza_client::commands {

struct EngineCase {
    const char* name;
    model::Engine engine;
    // The MariaDB instance for the MySQL-protocol engines; for ClickHouse,
    // the server when it is not the one on ZC_CLICKHOUSE_PORT.
    const char* port_key = nullptr;
};

// The two ClickHouse servers of the test services: Debian's 18.16, and
// today's engine (26.7) behind the loopback front of tests/chdb_front.
inline const std::vector<EngineCase> CLICKHOUSE_SERVERS = {
    {"ClickHouse18", model::Engine::ClickHouse, nullptr},
    {"ClickHouse26", model::Engine::ClickHouse, "ZC_CHDB_PORT"},
};

inline const std::vector<EngineCase> MYSQL_WIRE_ENGINES = {
    {"MariaDb", model::Engine::MariaDb, "ZC_MARIADB_PORT"},
    {"ZeradEza", model::Engine::ZeradEza, "ZC_ZERADEZA_PORT"},
};

inline void PrintTo(const EngineCase& engine, std::ostream* out) {
    *out << engine.name;
}

// A derived table `s` of the numbers 1 to 10^digits in column n, for
// MySQL-protocol servers, which cap recursive queries at 1000 rounds.
inline std::string mysql_numbers(int digits) {
    const std::string ten = "(SELECT 0 AS d UNION ALL SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT "
                            "4 UNION ALL SELECT 5 UNION ALL SELECT 6 UNION ALL SELECT 7 UNION ALL SELECT 8 UNION ALL "
                            "SELECT 9)";
    std::string sum = "1";
    std::string from;
    std::string scale = "1";
    for (int i = 0; i < digits; ++i) {
        const std::string name = "d" + std::to_string(i);
        sum += " + " + scale + " * " + name + ".d";
        from += (i == 0 ? "" : " CROSS JOIN ") + ten + " " + name;
        scale += "0";
    }
    return "(SELECT " + sum + " AS n FROM " + from + ") s";
}

inline std::string engine_case_name(const ::testing::TestParamInfo<EngineCase>& info) {
    return info.param.name;
}

// The positional argument array of a command call.
template <class... T> zc_test::Bytes command_args(const T&... values) {
    wire::Writer writer;
    writer.array_header(sizeof...(T));
    (wire::encode_value(writer, values), ...);
    return writer.take();
}

class TableCommandTest : public SchemaCommandTest {
protected:
    using Engine = model::Engine;

    // Opens `engine` under `id` with an empty database of this test's own.
    void open_engine(const EngineCase& engine, const std::string& id, bool read_only = false,
                     model::Environment environment = model::Environment::Dev) {
        std::optional<model::ConnConfig> record;
        const std::string suffix = std::to_string(::getpid());
        if (engine.engine == Engine::Sqlite) {
            record.emplace();
            record->id = id;
            record->engine = Engine::Sqlite;
            record->path = zc_test::scratch_dir(id + "_" + suffix) + "/tables.db";
            sqlite3* file = nullptr;
            sqlite3_open(record->path.c_str(), &file);
            sqlite3_close(file);
            m_db = "main";
        } else if (engine.engine == Engine::ClickHouse) {
            record = clickhouse(id);
            // Another ClickHouse of the test services, on the port its key names.
            if (record && engine.port_key) {
                const auto port = zc_test::env(engine.port_key);
                if (port)
                    record->port = static_cast<std::uint16_t>(std::stoi(*port));
                else
                    record.reset();
            }
            m_db = "table_tools_" + suffix;
        } else {
            record = mariadb(id, engine.port_key);
            if (record) record->engine = engine.engine;
            m_db = "table_tools_" + suffix + "_o'k";
        }
        if (!record) {
            if (zc_test::under_ci()) FAIL() << "test service settings missing under CI";
            GTEST_SKIP() << "test service settings missing";
        }
        m_engine = engine.engine;
        record->name = id;
        // Writing set-up statements needs a writable Dev connection; the
        // guards are tested on a second connection of the same server.
        m_record = *record;
        ASSERT_TRUE(open(*record));
        if (m_engine != Engine::Sqlite)
            execute({"DROP DATABASE IF EXISTS " + db::quote_ident(m_db), "CREATE DATABASE " + db::quote_ident(m_db)});
        if (read_only || environment != model::Environment::Dev) {
            auto guarded = *record;
            guarded.id = id + "-guarded";
            guarded.read_only = read_only;
            guarded.environment = environment;
            auto connect = m_shared_broker->connect(guarded);
            auto connected = run(std::move(connect));
            ASSERT_TRUE(connected) << connected.error();
            m_guarded_id = guarded.id;
        }
    }

    void TearDown() override {
        if (!m_guarded_id.empty()) run(m_shared_broker->disconnect(m_guarded_id));
        if (!m_id.empty() && m_engine != Engine::Sqlite) execute({"DROP DATABASE IF EXISTS " + db::quote_ident(m_db)});
        close();
    }

    std::string table(std::string_view name) const { return db::qualified_name(m_engine, m_db, name); }

    zc_test::Bytes browse_args(const std::string& name, std::optional<std::string> cursor, std::uint32_t limit,
                               const std::vector<tools::browse::Filter>& filters = {},
                               const std::vector<tools::browse::Sort>& sort = {}) const {
        return command_args(m_id, m_db, name, cursor, limit, filters, sort);
    }

    tools::browse::BrowsePage browse(const std::string& name, std::optional<std::string> cursor, std::uint32_t limit,
                                     const std::vector<tools::browse::Filter>& filters = {},
                                     const std::vector<tools::browse::Sort>& sort = {}) {
        return call_as<tools::browse::BrowsePage>("browse_table", browse_args(name, cursor, limit, filters, sort));
    }

    // Every page from the first until has_more is false; the pages' rows in order.
    std::vector<model::Row> browse_all(const std::string& name, std::uint32_t limit,
                                       const std::vector<tools::browse::Filter>& filters = {},
                                       const std::vector<tools::browse::Sort>& sort = {},
                                       std::size_t* pages = nullptr) {
        std::vector<model::Row> rows;
        std::optional<std::string> cursor;
        for (std::size_t page_no = 1;; ++page_no) {
            auto page = browse(name, cursor, limit, filters, sort);
            rows.insert(rows.end(), page.rows.begin(), page.rows.end());
            if (pages) *pages = page_no;
            if (!page.has_more) break;
            if (!page.next_cursor || page_no > 20000) {
                ADD_FAILURE() << "more rows but no cursor after page " << page_no;
                break;
            }
            cursor = page.next_cursor;
        }
        return rows;
    }

    // The first column of each row read as an unsigned number (0 for NULL).
    static std::vector<std::uint64_t> ids(const std::vector<model::Row>& rows) {
        std::vector<std::uint64_t> out;
        for (const auto& row : rows)
            out.push_back(row.empty() || !row[0] ? 0 : std::stoull(*row[0]));
        return out;
    }

    Engine m_engine = Engine::MariaDb;
    model::ConnConfig m_record;
    std::string m_db;
    std::string m_guarded_id;
};

} // namespace zeradeza_client::commands
