// However the real executable ends, what it started ends with it. In window
// mode a termination signal ends the program the way closing its window does.
// In the MCP mode, with a connection open through an SSH tunnel to the test
// services' sshd, the end of its input, a termination signal and a kill each
// leave no ssh process and no forward listening. (Window mode with a tunnel
// open is driven through the interface in tests/e2e.)
#include "mcp/mcp_settings.hpp"
#include "run_program.hpp"
#include "store/meta_store.hpp"
#include "zc_test/async_run.hpp"
#include "zc_test/scoped_env.hpp"
#include "zc_test/ssh_service.hpp"
#include "zc_test/test_env.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/syscall.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

// After gtest: Xlib defines macros such as None that gtest uses as names.
#include "x11_windows.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zeradeza_client::app {
namespace {

constexpr auto END_BOUND = std::chrono::seconds(60);

struct Ending {
    const char* name;
    // The signal sent; 0 closes the program's standard input instead.
    int signal;
};

// The program's window is on show; each signal must end it with status 0,
// as closing the window does, not kill it on the spot.
TEST(ProgramEnd, TerminationSignalsEndTheWindowLikeClosingIt) {
    ZC_REQUIRE_ENV(display, "DISPLAY");
    ZC_REQUIRE_ENV(bus, "DBUS_SESSION_BUS_ADDRESS");
    zc_test::X11Windows windows(display);
    ASSERT_TRUE(windows.connected());
    const std::vector<Ending> endings = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.name);
        zc_test::Child child({}, zc_test::window_env(display, bus, zc_test::scratch_dir("app-end-window")));
        auto window = windows.wait_for("ZeradEZA Client", child.pid(), std::chrono::seconds(60));
        ASSERT_TRUE(window) << "no window titled ZeradEZA Client appeared";
        ASSERT_EQ(::kill(child.pid(), ending.signal), 0);
        const auto run = child.wait(END_BOUND);
        EXPECT_FALSE(run.signal) << "ended by signal " << run.signal.value_or(0);
        ASSERT_TRUE(run.status) << "the program did not end";
        EXPECT_EQ(*run.status, 0) << run.err;
    }
}

// One process as /proc describes it.
struct ProcessEntry {
    pid_t pid = 0;
    pid_t parent = 0;
    std::string name;
};

std::vector<ProcessEntry> list_processes() {
    std::vector<ProcessEntry> processes;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const auto name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "stat");
        std::string stat;
        if (!std::getline(in, stat)) continue;
        // "pid (name) state parent ...": the name may hold blanks and parentheses.
        const auto open = stat.find('(');
        const auto close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 2));
        char state = 0;
        ProcessEntry process;
        rest >> state >> process.parent;
        process.pid = std::stoi(name);
        process.name = stat.substr(open + 1, close - open - 1);
        processes.push_back(process);
    }
    return processes;
}

std::vector<std::string> command_line(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::vector<std::string> words;
    for (std::string word; std::getline(in, word, '\0');)
        words.push_back(word);
    return words;
}

// The loopback port of the forward in ssh's "-L 127.0.0.1:port:host:port".
std::uint16_t forwarded_port(pid_t ssh) {
    const auto words = command_line(ssh);
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        if (words[i] != "-L") continue;
        const auto& spec = words[i + 1];
        const auto first = spec.find(':');
        return static_cast<std::uint16_t>(std::stoi(spec.substr(first + 1, spec.find(':', first + 1) - first - 1)));
    }
    return 0;
}

bool port_listens(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// Watches a process that is not this one's child: its descriptor turns
// readable when the process ends, whoever reaps it.
class ProcessWatch {
public:
    explicit ProcessWatch(pid_t pid) : m_fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))) {}
    ProcessWatch(const ProcessWatch&) = delete;
    ProcessWatch& operator=(const ProcessWatch&) = delete;
    ~ProcessWatch() {
        if (m_fd >= 0) ::close(m_fd);
    }
    bool valid() const { return m_fd >= 0; }
    bool ended_within(std::chrono::milliseconds bound) const {
        pollfd ready{m_fd, POLLIN, 0};
        return ::poll(&ready, 1, static_cast<int>(bound.count())) == 1;
    }

private:
    int m_fd;
};

class McpTunnelEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ZC_REQUIRE_ENV(bus, "DBUS_SESSION_BUS_ADDRESS");
        zc_test::SshService ssh;
        zc_test::require_ssh_service(ssh);
        if (IsSkipped() || HasFatalFailure()) return;
        ZC_REQUIRE_ENV(db_port, "ZC_MARIADB_PORT");
        ZC_REQUIRE_ENV(db_user, "ZC_MARIADB_USER");
        ZC_REQUIRE_ENV(db_password, "ZC_MARIADB_PASSWORD");
        m_bus = bus;
        m_data = zc_test::scratch_dir("app-end-mcp") + "/data";
        std::filesystem::create_directories(m_data);
        // The wrapper execs ssh, so the program's child is ssh itself.
        m_bin = ssh.wrapper_dir("app-end-mcp-bin");

        m_env.set("XDG_DATA_HOME", m_data).set("DBUS_SESSION_BUS_ADDRESS", bus);
        m_store = std::make_shared<store::MetaStore>();
        model::ConnConfig record;
        record.id = "app-end-mcp-" + std::to_string(::getpid());
        record.name = "Through SSH";
        record.engine = model::Engine::MariaDb;
        record.host = "127.0.0.1";
        record.port = static_cast<std::uint16_t>(std::stoi(db_port));
        record.username = db_user;
        record.password = db_password;
        ssh.tunnel(record);
        auto saved = zc_test::run_async(m_store->save_connection(record));
        ASSERT_TRUE(saved) << saved.error();
        m_id = record.id;
        auto shared = zc_test::run_async(mcp::set_mcp_settings(*m_store, {m_id}, 100));
        ASSERT_TRUE(shared) << shared.error();
    }

    void TearDown() override {
        if (!m_id.empty()) (void)zc_test::run_async(m_store->delete_connection(m_id));
    }

    zc_test::EnvChanges program_env() const {
        return {{"XDG_DATA_HOME", m_data},
                {"DBUS_SESSION_BUS_ADDRESS", m_bus},
                {"PATH", m_bin + ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")}};
    }

    zc_test::ScopedEnv m_env;
    std::shared_ptr<store::MetaStore> m_store;
    std::string m_bus;
    std::string m_data;
    std::string m_bin;
    std::string m_id;
};

TEST_F(McpTunnelEnd, NoSshOutlivesTheServerHoweverItEnds) {
    const std::vector<Ending> endings = {
        {"input closed", 0}, {"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}, {"SIGKILL", SIGKILL}};
    const nlohmann::json call = {{"jsonrpc", "2.0"},
                                 {"id", 1},
                                 {"method", "tools/call"},
                                 {"params", {{"name", "list_databases"}, {"arguments", {{"connection", m_id}}}}}};
    for (int round = 0; round < 3; ++round) {
        for (const auto& ending : endings) {
            SCOPED_TRACE(std::string(ending.name) + ", round " + std::to_string(round));
            zc_test::Child program({"--mcp"}, program_env(), zc_test::ChildStreams::All);
            ASSERT_TRUE(program.send(call.dump() + "\n"));
            const auto reply = program.read_line(END_BOUND);
            ASSERT_TRUE(reply) << "no reply; standard error: " << program.wait(std::chrono::seconds(1)).err;
            // The tool answered through the tunnel.
            ASSERT_EQ(nlohmann::json::parse(*reply)["result"]["isError"], false) << *reply;

            std::vector<pid_t> ssh;
            for (const auto& process : list_processes()) {
                if (process.parent == program.pid() && process.name == "ssh") ssh.push_back(process.pid);
            }
            ASSERT_EQ(ssh.size(), 1u);
            const ProcessWatch watch(ssh.front());
            ASSERT_TRUE(watch.valid());
            const auto port = forwarded_port(ssh.front());
            ASSERT_NE(port, 0);
            ASSERT_TRUE(port_listens(port));

            if (ending.signal == 0) {
                program.close_input();
            } else {
                ASSERT_EQ(::kill(program.pid(), ending.signal), 0);
            }
            const auto run = program.wait(END_BOUND);
            if (ending.signal == SIGKILL) {
                EXPECT_EQ(run.signal, SIGKILL);
            } else {
                EXPECT_FALSE(run.signal) << "ended by signal " << run.signal.value_or(0);
                EXPECT_EQ(run.status, 0) << run.err;
            }
            const bool ended = watch.ended_within(END_BOUND);
            EXPECT_TRUE(ended) << "ssh " << ssh.front() << " outlived the program";
            EXPECT_FALSE(port_listens(port)) << "the forward on port " << port << " still listens";
            if (!ended) ::kill(ssh.front(), SIGKILL);
        }
    }
}

} // namespace
} // namespace zeradeza_client::app
