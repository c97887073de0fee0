// SSH tunnels through the real ssh command and the real sshd of the test
// services; the tests that need the test server's host key put the
// service's ssh wrapper first on PATH, and others put scripts of their own
// there in place of ssh.
#include "db/engine/mysql/cells.hpp"
#include "db/engine/mysql/session.hpp"
#include "db/engine/tunnel/tunnel.hpp"
#include "zc_test/async_run.hpp"
#include "zc_test/eventually.hpp"
#include "zc_test/ssh_service.hpp"

#include "zc_test/test_env.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace zeradeza_client::db::tunnel {
namespace {

using zc_test::run_async;

// Puts `dir` first on PATH for the life of the object.
class PathFirst {
public:
    // With `only` set, the old PATH is left out altogether, so commands outside `dir` can't be
    // found. The null check is needed because a std::string can't be built from a null getenv
    // result.
    explicit PathFirst(const std::string& dir, bool only = false) : m_saved(getenv("PATH") ? getenv("PATH") : "") {
        std::string path = only ? dir : dir + ":" + m_saved;
        // This changes the environment of the whole process, so the object must outlive the call
        // that starts ssh.
        setenv("PATH", path.c_str(), 1);
    }
    ~PathFirst() { setenv("PATH", m_saved.c_str(), 1); }

private:
    std::string m_saved;
};

// The file is named ssh so that a PATH lookup finds it. Returning the directory, not the file,
// lets the result go straight into PathFirst.
std::string write_script(const std::string& dir, const std::string& body) {
    auto path = dir + "/ssh";
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    // Without the execute bit the script could not be started as a command.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return dir;
}

class SshTunnel : public ::testing::Test {
protected:
    void SetUp() override {
        zc_test::SshService ssh;
        zc_test::require_ssh_service(ssh);
        // A skip or a fatal failure inside a helper returns from that helper alone, so SetUp has
        // to stop by itself before it uses the service.
        if (IsSkipped() || HasFatalFailure()) return;
        ZC_REQUIRE_ENV(db_port, "ZC_MARIADB_PORT");
        ZC_REQUIRE_ENV(db_user, "ZC_MARIADB_USER");
        ZC_REQUIRE_ENV(db_password, "ZC_MARIADB_PASSWORD");
        m_record.engine = model::Engine::MariaDb;
        m_record.host = "127.0.0.1";
        m_record.port = static_cast<std::uint16_t>(std::stoi(db_port));
        ssh.tunnel(m_record);
        m_db_user = db_user;
        m_db_password = db_password;
        m_wrapper_dir = ssh.wrapper_dir("engines-ssh-wrapper");
    }

    model::ConnConfig m_record;
    std::string m_db_user;
    std::string m_db_password;
    std::string m_wrapper_dir;
};

// The record is taken by value because a coroutine may outlive its caller's arguments. A tunnel
// that opens unexpectedly gives "up", which then shows in the failed comparison, and it is dropped
// on return.
asio::awaitable<std::string> open_error(model::ConnConfig record) {
    auto tunnel = co_await open_tunnel(std::move(record));
    co_return tunnel ? "up" : tunnel.error();
}

// `cell` holds the query's value or, at whichever step failed, the error text, so one comparison
// shows what went wrong. `pid` stays 0 when no tunnel came up.
struct UpResult {
    std::string cell;
    pid_t pid = 0;
    std::string label;
};

asio::awaitable<UpResult> query_through(model::ConnConfig record, std::string user, std::string password) {
    UpResult result;
    auto tunnel = co_await open_tunnel(std::move(record));
    if (!tunnel) {
        result.cell = tunnel.error();
        co_return result;
    }
    // Pid and label are copied out now because the tunnel ends with this coroutine, while the test
    // looks at them afterwards.
    result.pid = (*tunnel)->child->pid();
    result.label = (*tunnel)->label;
    mysql::MySqlConnectOptions options;
    options.host = "127.0.0.1";
    // Connecting to the tunnel's local port, not to the record's own port, makes the answer come
    // through the forward.
    options.port = (*tunnel)->local_port;
    options.user = user;
    options.password = password;
    // Declared after the tunnel, so it is destroyed before it: the session closes while its
    // forward still exists.
    auto session = co_await mysql::MySqlSession::open(options);
    if (!session) {
        result.cell = db_error_text(session.error());
        co_return result;
    }
    auto rows = co_await (*session)->fetch_all("SELECT 40 + 2");
    result.cell = rows ? mysql::mysql_cell_value((*rows)[0], 0, db::CellForm::Shown).value_or("NULL")
                       : db_error_text(rows.error());
    co_return result;
}

TEST_F(SshTunnel, ForwardsToTheDatabaseAndKillsSshWhenDropped) {
    PathFirst path(m_wrapper_dir);
    auto result = run_async(query_through(m_record, m_db_user, m_db_password));
    EXPECT_EQ(result.cell, "42");
    EXPECT_EQ(result.label, "127.0.0.1:" + std::to_string(m_record.port) + " via root@127.0.0.1");
    // A pid of 0 would make the kill below address the test's own process group and wait for
    // something that can't happen. Signal 0 sends nothing and just asks whether the process
    // exists. An ended child that was not reaped still exists, so the wait also proves the
    // reaping.
    ASSERT_GT(result.pid, 0);
    // The tunnel is gone; ssh is killed and reaped in the background.
    EXPECT_TRUE(zc_test::eventually([pid = result.pid] { return ::kill(pid, 0) != 0; }));
}

TEST_F(SshTunnel, UnknownHostKeyIsRefused) {
    // Without the wrapper the account's own known_hosts does not know the
    // test server.
    auto text = run_async(open_error(m_record));
    // rfind with position 0 tests for a prefix. The bracket holds ssh's own output, which may
    // contain more than the sentence looked for below.
    EXPECT_EQ(text.rfind("SSH refused the host key. Connect once from a terminal to check and accept the fingerprint, "
                         "then try again. (",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("Host key verification failed."), std::string::npos) << text;
}

TEST_F(SshTunnel, RefusedKeyAndUnreachableHost) {
    // The server's host key must be accepted first, or ssh would stop there and never reach the
    // key check.
    PathFirst path(m_wrapper_dir);
    auto dir = zc_test::scratch_dir("engines-ssh-other-key");
    auto other_key = dir + "/other";
    // Makes a fresh key that the server has not been told about. Its empty passphrase avoids a
    // prompt, and ssh-keygen is still found because PathFirst keeps the old PATH behind the
    // wrapper.
    ASSERT_EQ(std::system(("ssh-keygen -q -t ed25519 -N '' -f " + other_key).c_str()), 0);
    auto refused = m_record;
    refused.ssh_key_path = other_key;
    auto text = run_async(open_error(refused));
    EXPECT_EQ(text.rfind("SSH authentication failed. This uses your keys and ssh-agent \u2014 there is no password "
                         "prompt. (",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("Permission denied (publickey)"), std::string::npos) << text;

    auto unreachable = m_record;
    // Nothing is expected to listen on port 1, so the connection is refused at once and the whole
    // message can be compared.
    unreachable.ssh_port = 1;
    text = run_async(open_error(unreachable));
    EXPECT_EQ(text, "Could not reach the SSH host. (ssh: connect to host 127.0.0.1 port 1: Connection refused)");
}

TEST_F(SshTunnel, MissingSshCommand) {
    // An empty directory as the entire PATH makes the lookup of ssh itself fail.
    PathFirst path(zc_test::scratch_dir("engines-empty-path"), true);
    EXPECT_EQ(run_async(open_error(m_record)),
              "SSH tunnelling needs the `ssh` command, which was not found on this system.");
}

// The real sshd cannot make ssh exit silently or hang without a forward, so
// a stand-in ssh produces those two endings.
TEST_F(SshTunnel, SilentExitAndForwardThatNeverComesUp) {
    {
        // Each block has its own PathFirst, so the first script is off PATH before the second is
        // put there.
        PathFirst path(write_script(zc_test::scratch_dir("engines-ssh-silent"), "exit 255"));
        EXPECT_EQ(run_async(open_error(m_record)), "ssh exited with status 255.");
    }
    {
        // The sleep outlasts the 15s limit, so this test takes about that long. `exec` lets sleep
        // take over the shell's process, so killing the started pid ends it and leaves no orphan
        // behind. What was written to stderr meanwhile must appear in the message.
        PathFirst path(
            write_script(zc_test::scratch_dir("engines-ssh-hang"), "echo 'still trying' >&2\nexec sleep 60"));
        EXPECT_EQ(run_async(open_error(m_record)),
                  "The SSH tunnel to 127.0.0.1:" + std::to_string(m_record.port) +
                      " via root@127.0.0.1 did not come up within 15s. ssh said: still trying");
    }
}

TEST_F(SshTunnel, ValidationComesFirst) {
    auto record = m_record;
    record.ssh_username = "-oProxyCommand=touch /tmp/engines-pwned";
    // The wrapper is not on PATH here, so an ssh that was started would have ended in a host key
    // refusal. Getting this text instead shows that the check comes before the start.
    EXPECT_EQ(run_async(open_error(record)),
              "The SSH user must not start with \"-\" or contain spaces or control characters.");
    EXPECT_FALSE(std::filesystem::exists("/tmp/engines-pwned"));
}

} // namespace
} // namespace zeradeza_client::db::tunnel
