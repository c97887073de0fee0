// The yardsticks the data-tool tests read the servers with: the two MariaDB
// test servers, the mariadb client on one (as the test account, SSL off,
// reading UTF-8 text, or loading a file as a user does), the sqlite3 program
// on a file, hex text of bytes, CSV fields, and a Downloads folder of the
// test's own for the files the program writes there.
#pragma once

#include "model/query_rows.hpp"
#include "zc_test/scoped_env.hpp"
#include "zc_test/shell.hpp"
#include "zc_test/test_env.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::commands {

// A MariaDB test server: its name in test names and the setting of its port.
struct MariaDbServer {
    const char* name;
    const char* port_key;
};

inline void PrintTo(const MariaDbServer& server, std::ostream* out) {
    *out << server.name;
}

// The two servers that read string literals differently: one that takes a
// backslash as an escape, one whose sql_mode holds NO_BACKSLASH_ESCAPES.
inline constexpr MariaDbServer MARIADB_SERVERS[] = {
    {"MariaDb", "ZC_MARIADB_PORT"},
    {"NoBackslashEscapes", "ZC_MARIADB_NO_BACKSLASH_PORT"},
};

// The mariadb client on the server whose port `port_key` names, running
// `sql` and then the statements of the file `input`; its output and
// diagnostics together.
inline zc_test::ShellRun mariadb_client(const std::string& port_key, const std::string& sql,
                                        const std::string& input = {}) {
    zc_test::ScopedEnv password;
    password.set("MYSQL_PWD", zc_test::env("ZC_MARIADB_PASSWORD"));
    std::string command = "mariadb --skip-ssl --default-character-set=utf8mb4 --batch --skip-column-names "
                          "-h127.0.0.1 -P" +
                          zc_test::env(port_key).value_or("") + " -u" + zc_test::env("ZC_MARIADB_USER").value_or("");
    if (!sql.empty()) command += " -e " + zc_test::shell_quote(sql);
    if (!input.empty()) command += " < " + zc_test::shell_quote(input);
    return zc_test::shell(command + " 2>&1");
}

// The mariadb client as a user runs it on a file, loading its statements
// into `database`: its own character set (latin1 under the C locale), no
// options about the file's contents; its output and diagnostics together.
inline zc_test::ShellRun mariadb_load(const std::string& port_key, const std::string& database,
                                      const std::filesystem::path& file) {
    zc_test::ScopedEnv password;
    password.set("MYSQL_PWD", zc_test::env("ZC_MARIADB_PASSWORD"));
    return zc_test::shell("LC_ALL=C mariadb --skip-ssl -h127.0.0.1 -P" + zc_test::env(port_key).value_or("") + " -u" +
                          zc_test::env("ZC_MARIADB_USER").value_or("") + " " + zc_test::shell_quote(database) + " < " +
                          zc_test::shell_quote(file.string()) + " 2>&1");
}

// Each line a program printed.
inline std::vector<std::string> output_lines(const zc_test::ShellRun& ran) {
    std::vector<std::string> out;
    std::istringstream in(ran.out);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// Each line the client prints for `sql`; a client failure fails the test.
inline std::vector<std::string> mariadb_lines(const std::string& port_key, const std::string& sql) {
    const auto ran = mariadb_client(port_key, sql);
    EXPECT_EQ(ran.status, 0) << sql << "\n" << ran.out;
    return output_lines(ran);
}

// Each line the sqlite3 program prints for `sql` on the file at `path`, as
// the mariadb client prints it in mariadb_lines: tab-separated, NULL as
// "NULL", no header. A failure fails the test.
inline std::vector<std::string> sqlite_lines(const std::string& path, const std::string& sql) {
    const auto ran = zc_test::shell("sqlite3 -batch -tabs -nullvalue NULL " + zc_test::shell_quote(path) + " " +
                                    zc_test::shell_quote(sql) + " 2>&1");
    EXPECT_EQ(ran.status, 0) << sql << "\n" << ran.out;
    return output_lines(ran);
}

// Rows the program read, each a line as mariadb_lines and sqlite_lines give
// them: its cells joined by tabs, NULL as "NULL".
inline std::vector<std::string> client_lines(const std::vector<model::Row>& rows) {
    std::vector<std::string> lines;
    lines.reserve(rows.size());
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i)
            line += (i ? "\t" : "") + row[i].value_or("NULL");
        lines.push_back(std::move(line));
    }
    return lines;
}

// Upper-case hex digits of the bytes, as HEX() writes them.
inline std::string hex(std::string_view text) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        out += DIGITS[c >> 4];
        out += DIGITS[c & 15];
    }
    return out;
}

// One CSV field, always quoted, inner quotes doubled.
inline std::string csv_field(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A home folder under `root` whose Downloads folder the desktop settings
// name, set for as long as this lives.
class ScratchDownloads {
public:
    explicit ScratchDownloads(std::filesystem::path root) : m_root(std::move(root)) {
        std::filesystem::create_directories(m_root / "home" / "Downloads");
        std::filesystem::create_directories(m_root / "config");
        std::ofstream(m_root / "config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n";
        m_env.set("HOME", (m_root / "home").string()).set("XDG_CONFIG_HOME", (m_root / "config").string());
    }

    std::filesystem::path downloads() const { return m_root / "home" / "Downloads"; }

private:
    std::filesystem::path m_root;
    zc_test::ScopedEnv m_env;
};

} // namespace zeradeza_client::commands
