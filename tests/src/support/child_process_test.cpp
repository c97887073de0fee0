// Children started for either life: what they get of the program (their
// three streams and nothing else, a fresh signal state), how a program that
// cannot start fails, and that a child tied to the program is tied to the
// process, not to the thread that asked for it. Its end with the program is
// proven on the real executable (tests/src/app).
#include "support/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

namespace zeradeza_client::support {
namespace {

constexpr auto BOUND = std::chrono::seconds(20);

const ChildLife LIVES[] = {ChildLife::EndsWithProgram, ChildLife::OutlivesProgram};

std::string life_name(ChildLife life) {
    return life == ChildLife::EndsWithProgram ? "ends with the program" : "outlives the program";
}

class Pipe {
public:
    Pipe() { EXPECT_EQ(::pipe2(m_fds, O_CLOEXEC), 0); }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    ~Pipe() {
        close_read();
        close_write();
    }
    int read_end() const { return m_fds[0]; }
    int write_end() const { return m_fds[1]; }
    void close_read() { close_fd(m_fds[0]); }
    void close_write() { close_fd(m_fds[1]); }

private:
    static void close_fd(int& fd) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    int m_fds[2] = {-1, -1};
};

// SIGPIPE ignored for the life of the object: a write to a child that died
// then fails instead of ending the test process.
class SigpipeIgnored {
public:
    SigpipeIgnored() : m_before(::signal(SIGPIPE, SIG_IGN)) {}
    SigpipeIgnored(const SigpipeIgnored&) = delete;
    SigpipeIgnored& operator=(const SigpipeIgnored&) = delete;
    ~SigpipeIgnored() { ::signal(SIGPIPE, m_before); }

private:
    sighandler_t m_before;
};

// What `fd` yields within the bound, up to its end; the text so far when the
// bound passes.
std::string read_some(int fd, std::size_t wanted) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + BOUND;
    while (text.size() < wanted) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[256];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

// Sends a line through a running `cat` and reads it back: only a live child
// answers.
std::string echo_through(const Pipe& in, const Pipe& out, const std::string& line) {
    EXPECT_EQ(::write(in.write_end(), line.data(), line.size()), static_cast<ssize_t>(line.size()));
    return read_some(out.read_end(), line.size());
}

int exit_status(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::set<std::string> open_descriptors(pid_t pid) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
        names.insert(entry.path().filename().string());
    return names;
}

// A field of /proc/<pid>/status, such as the signal masks.
std::string status_field(pid_t pid, const std::string& name) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(name + ":")) return line.substr(line.find_first_not_of(" \t", name.size() + 1));
    }
    return "(missing)";
}

TEST(ChildProcess, ProgramsThatCannotStart) {
    const auto dir = std::filesystem::temp_directory_path() / ("support-child-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto not_executable = dir / "plain-file";
    std::ofstream(not_executable) << "echo never\n";
    std::filesystem::permissions(not_executable,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const auto garbage = dir / "garbage";
    std::ofstream(garbage) << "\x7f"
                           << "not a program any system runs";
    std::filesystem::permissions(garbage, std::filesystem::perms::owner_all);

    const std::vector<std::pair<std::string, std::errc>> cases = {
        {"zc-no-such-program-anywhere", std::errc::no_such_file_or_directory},
        {(dir / "absent").string(), std::errc::no_such_file_or_directory},
        {not_executable.string(), std::errc::permission_denied},
        // Not handed to the shell as a script, as execvp would.
        {garbage.string(), std::errc::executable_format_error},
    };
    for (const auto life : LIVES) {
        for (const auto& [program, error] : cases) {
            SCOPED_TRACE(program + ", " + life_name(life));
            auto started = start_child(program, {}, {}, life);
            ASSERT_FALSE(started) << "started as " << *started;
            EXPECT_EQ(started.error(), error) << started.error().message();
        }
    }
    std::filesystem::remove_all(dir);
}

TEST(ChildProcess, GetsItsThreeStreamsAndNothingElseOfTheProgram) {
    // What a child must not keep: a descriptor opened without close-on-exec,
    // as the runtime's sockets are, and the program's ignored SIGPIPE.
    const int stray = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(stray, 0);
    const SigpipeIgnored ignored;
    for (const auto life : LIVES) {
        SCOPED_TRACE(life_name(life));
        Pipe in;
        Pipe out;
        auto cat = start_child("cat", {}, {in.read_end(), out.write_end(), NULL_STREAM}, life);
        ASSERT_TRUE(cat) << cat.error().message();
        in.close_read();
        out.close_write();

        // Once cat has echoed a line it waits on its input, past the loader
        // and locale set-up, which open descriptors of their own for a moment.
        EXPECT_EQ(echo_through(in, out, "ping\n"), "ping\n");
        EXPECT_EQ(open_descriptors(*cat), (std::set<std::string>{"0", "1", "2"}));
        EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(*cat) + "/fd/2"), "/dev/null");
        EXPECT_EQ(status_field(*cat, "SigBlk"), "0000000000000000");
        EXPECT_EQ(status_field(*cat, "SigIgn"), "0000000000000000");

        in.close_write();
        EXPECT_EQ(exit_status(*cat), 0);
    }
    ::close(stray);
}

TEST(ChildProcess, TiedChildLivesOnAfterTheThreadThatStartedItEnds) {
    // The system's parent-death signal follows the thread that forked a
    // child; a tunnel opened from a worker thread that later ends must keep
    // running. Several rounds, since a thread's end is noticed a little later.
    const SigpipeIgnored ignored;
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        Pipe in;
        Pipe out;
        std::expected<pid_t, std::error_code> cat = std::unexpected(std::error_code());
        pid_t starter_thread = 0;
        std::thread([&] {
            starter_thread = ::gettid();
            cat = start_child("cat", {}, {in.read_end(), out.write_end(), NULL_STREAM}, ChildLife::EndsWithProgram);
        }).join();
        ASSERT_TRUE(cat) << cat.error().message();
        in.close_read();
        out.close_write();

        // The thread is fully gone, and any signal its end sends has been sent,
        // once the process no longer lists it.
        const std::filesystem::path task = "/proc/self/task/" + std::to_string(starter_thread);
        const auto deadline = std::chrono::steady_clock::now() + BOUND;
        while (std::filesystem::exists(task) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_FALSE(std::filesystem::exists(task));

        EXPECT_EQ(echo_through(in, out, "still here\n"), "still here\n");
        in.close_write();
        EXPECT_EQ(exit_status(*cat), 0);
    }
}

} // namespace
} // namespace zeradeza_client::support
