// One short proof per real component that the test services and the
// libraries we build against really talk to each other.
#include "zc_test/eventually.hpp"
#include "zc_test/test_env.hpp"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <mysql.h>
#include <netinet/in.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

// Connects with TLS required and answers the negotiated cipher, or an error.
std::string tls_cipher(const std::string& host, unsigned port, const std::string& user, const std::string& password,
                       const std::string& ca) {
    MYSQL* db = mysql_init(nullptr);
    my_bool enforce = 1;
    mysql_optionsv(db, MYSQL_OPT_SSL_ENFORCE, &enforce);
    mysql_optionsv(db, MYSQL_OPT_SSL_CA, ca.c_str());
    std::string out;
    if (mysql_real_connect(db, host.c_str(), user.c_str(), password.c_str(), nullptr, port, nullptr, 0) == nullptr) {
        out = std::string("error: ") + mysql_error(db);
    } else if (const char* cipher = mysql_get_ssl_cipher(db)) {
        out = cipher;
    }
    mysql_close(db);
    return out;
}

TEST(ServicesSmoke, MariaDbEveryInstanceRequiresTls) {
    ZC_REQUIRE_ENV(host, "ZC_MARIADB_HOST");
    ZC_REQUIRE_ENV(user, "ZC_MARIADB_TLS_USER");
    ZC_REQUIRE_ENV(password, "ZC_MARIADB_PASSWORD");
    ZC_REQUIRE_ENV(ca, "ZC_TLS_CA");
    ZC_REQUIRE_ENV(other_ca, "ZC_TLS_OTHER_CA");
    for (unsigned port : {3306u, 3307u, 3308u}) {
        SCOPED_TRACE(port);
        auto cipher = tls_cipher(host, port, user, password, ca);
        EXPECT_FALSE(cipher.empty());
        EXPECT_EQ(cipher.rfind("error:", 0), std::string::npos) << cipher;
        // Verification must really happen: a foreign CA is refused.
        EXPECT_EQ(tls_cipher(host, port, user, password, other_ca).rfind("error:", 0), 0u);
    }
}

size_t append_body(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

TEST(ServicesSmoke, ClickHouseAnswersOverHttp) {
    ZC_REQUIRE_ENV(host, "ZC_CLICKHOUSE_HOST");
    ZC_REQUIRE_ENV(port, "ZC_CLICKHOUSE_PORT");
    ZC_REQUIRE_ENV(user, "ZC_CLICKHOUSE_USER");
    ZC_REQUIRE_ENV(password, "ZC_CLICKHOUSE_PASSWORD");
    CURL* curl = curl_easy_init();
    ASSERT_NE(curl, nullptr);
    std::string url = "http://" + host + ":" + port + "/";
    std::string body = "SELECT 40 + 2";
    std::string answer;
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, ("X-ClickHouse-User: " + user).c_str());
    headers = curl_slist_append(headers, ("X-ClickHouse-Key: " + password).c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    ASSERT_EQ(curl_easy_perform(curl), CURLE_OK);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(answer, "42\n");
}

TEST(ServicesSmoke, SecretServiceStoresAndReadsBack) {
    ZC_REQUIRE_ENV(bus, "DBUS_SESSION_BUS_ADDRESS");
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
    static const SecretSchema schema = {
        "org.zeradeza.SmokeTest",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"username", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    GError* error = nullptr;
    ASSERT_TRUE(secret_password_store_sync(&schema, SECRET_COLLECTION_DEFAULT, "smoke", "s3cret", nullptr, &error,
                                           "service", "zc-smoke", "username", "someone", nullptr))
        << (error ? error->message : "");
    gchar* read =
        secret_password_lookup_sync(&schema, nullptr, &error, "service", "zc-smoke", "username", "someone", nullptr);
    ASSERT_NE(read, nullptr) << (error ? error->message : "");
    EXPECT_STREQ(read, "s3cret");
    secret_password_free(read);
    EXPECT_TRUE(
        secret_password_clear_sync(&schema, nullptr, &error, "service", "zc-smoke", "username", "someone", nullptr));
}

TEST(ServicesSmoke, SqliteFileOpens) {
    auto dir = zc_test::scratch_dir("smoke-sqlite");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir + "/t.db").c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES (7);", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT x FROM t", -1, &stmt, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(stmt, 0), 7);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

// A free loopback port: bind to 0 and let the kernel choose.
int free_port() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

TEST(ServicesSmoke, SshForwardsAPortToMariaDb) {
    ZC_REQUIRE_ENV(ssh_host, "ZC_SSH_HOST");
    ZC_REQUIRE_ENV(ssh_port, "ZC_SSH_PORT");
    ZC_REQUIRE_ENV(ssh_user, "ZC_SSH_USER");
    ZC_REQUIRE_ENV(key, "ZC_SSH_KEY");
    ZC_REQUIRE_ENV(known_hosts, "ZC_SSH_KNOWN_HOSTS");
    ZC_REQUIRE_ENV(user, "ZC_MARIADB_USER");
    ZC_REQUIRE_ENV(password, "ZC_MARIADB_PASSWORD");
    int local = free_port();
    std::string forward = std::to_string(local) + ":127.0.0.1:3306";
    std::string target = ssh_user + "@" + ssh_host;
    std::string known = "UserKnownHostsFile=" + known_hosts;
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execlp("ssh", "ssh", "-N", "-p", ssh_port.c_str(), "-i", key.c_str(), "-o", "BatchMode=yes", "-o",
               "IdentitiesOnly=yes", "-o", "ExitOnForwardFailure=yes", "-o", known.c_str(), "-o",
               "StrictHostKeyChecking=yes", "-L", forward.c_str(), target.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // The forward listens once ssh has logged in, which takes its time on a
    // busy machine.
    std::string last_error;
    const bool connected = zc_test::eventually([&] {
        MYSQL* db = mysql_init(nullptr);
        bool answered = false;
        if (mysql_real_connect(db, "127.0.0.1", user.c_str(), password.c_str(), nullptr, local, nullptr, 0)) {
            answered = mysql_query(db, "SELECT 1") == 0;
        } else {
            last_error = mysql_error(db);
        }
        mysql_close(db);
        return answered;
    });
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    EXPECT_TRUE(connected) << last_error;
}

} // namespace
