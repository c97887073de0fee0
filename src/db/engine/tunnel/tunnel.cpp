/*
 * Brings up a local port forward by running ssh as a child process and probing the forwarded port
 * until it accepts a connection. open_tunnel validates the record, picks a port, starts ssh with a
 * pipe on its standard error, then alternates between asking whether ssh has ended and trying to
 * connect. SshChild owns the process and the pipe: on failure read_stderr turns the pipe into the
 * user's message, on success drain_stderr hands it to a background job. The destructor kills and
 * reaps an ssh that try_exit has not already reaped.
 */
#include "db/engine/tunnel/tunnel.hpp"

#include "support/blocking_job.hpp"
#include "support/child_process.hpp"
#include "support/reap_process.hpp"

#include <asio/experimental/as_tuple.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <fmt/format.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zeradeza_client::db::tunnel {
namespace {

// WAIT_LIMIT sets the deadline and WAIT_LIMIT_SECS is printed in the timeout message, so the two
// must change together.
constexpr auto WAIT_LIMIT = std::chrono::seconds(15);
constexpr int WAIT_LIMIT_SECS = 15;

// Reads and drops what ssh writes to `fd` until it ends, so a full pipe never
// stalls it, then closes `fd`.
struct DrainJob {
    // The job owns this descriptor and closes it at the end of its run, so it must run once and
    // nothing else may close it.
    int fd;
    void operator()() const {
        char buffer[4096];
        for (;;) {
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0 || (n < 0 && errno == EINTR)) continue;
            break;
        }
        ::close(fd);
    }
};

// Unpacks waitpid's status word: an ssh that exits with 255 gives status 255 and signal 0, one
// ended by SIGKILL gives no status and signal 9.
SshExit exit_of(int wait_status) {
    SshExit exit;
    if (WIFEXITED(wait_status)) {
        exit.status = WEXITSTATUS(wait_status);
    } else if (WIFSIGNALED(wait_status)) {
        exit.signal = WTERMSIG(wait_status);
    }
    return exit;
}

// Starts ssh with standard input and output on /dev/null and standard error
// on a pipe, so nothing of the user's terminal reaches it. ssh ends with the
// program even when the program is killed: a forward left listening would
// still reach the database.
[[nodiscard]] std::expected<std::unique_ptr<SshChild>, std::string> start_ssh(const std::vector<std::string>& args) {
    int pipe_fds[2];
    // O_CLOEXEC keeps both ends out of other programs this process starts; one holding the write
    // end would keep readers from seeing the end of the pipe.
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0)
        return std::unexpected(fmt::format("could not start ssh: {}", std::strerror(errno)));
    // The parent's copy of the write end is closed straight after the start, whether it worked or
    // not: while it stays open, reading the pipe never reaches an end.
    auto started = support::start_child("ssh", args, {support::NULL_STREAM, support::NULL_STREAM, pipe_fds[1]},
                                        support::ChildLife::EndsWithProgram);
    ::close(pipe_fds[1]);
    if (!started) {
        ::close(pipe_fds[0]);
        if (started.error() == std::errc::no_such_file_or_directory)
            return std::unexpected("SSH tunnelling needs the `ssh` command, which was not found on this system.");
        return std::unexpected(fmt::format("could not start ssh: {}", started.error().message()));
    }
    return std::make_unique<SshChild>(*started, pipe_fds[0]);
}

} // namespace

SshChild::~SshChild() {
    if (m_stderr_fd >= 0) ::close(m_stderr_fd);
    // Once reaped, the pid may already belong to another process, so it must not be signalled.
    if (m_reaped) return;
    ::kill(m_pid, SIGKILL);
    // The kill makes the wait short, but it still must not hold up whoever
    // dropped the last handle.
    support::reap_in_background(m_pid);
}

// Reports the exit a single time: the call that reaps ssh returns it, and later calls return
// nothing, just as for a running process.
std::optional<SshExit> SshChild::try_exit() {
    if (m_reaped) return std::nullopt;
    int status = 0;
    pid_t result = ::waitpid(m_pid, &status, WNOHANG);
    if (result != m_pid) return std::nullopt;
    m_reaped = true;
    return exit_of(status);
}

// The kill comes before the loop because the reads block until ssh's write end closes. A second
// call, or one after drain_stderr has handed the pipe over, returns an empty text.
std::string SshChild::read_stderr() {
    if (!m_reaped) ::kill(m_pid, SIGKILL);
    if (m_stderr_fd < 0) return {};
    std::string raw;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(m_stderr_fd, buffer, sizeof buffer);
        if (n > 0) {
            raw.append(buffer, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0) {
            // A failed read drops what was collected, so a message never quotes half of ssh's
            // output.
            raw.clear();
            break;
        } else {
            break;
        }
    }
    ::close(m_stderr_fd);
    m_stderr_fd = -1;
    return join_ssh_stderr(raw);
}

// The job gets a duplicate and the member is closed and set to -1, so the destructor and the job
// never close the same descriptor. If dup fails, the pipe stays with this object.
void SshChild::drain_stderr() {
    int fd = ::dup(m_stderr_fd);
    if (fd < 0) return;
    ::close(m_stderr_fd);
    m_stderr_fd = -1;
    support::start_blocking_job(DrainJob{fd});
}

std::expected<std::uint16_t, std::string> reserve_local_port() {
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor(io);
    asio::error_code error;
    asio::ip::tcp::endpoint any_port(asio::ip::make_address_v4("127.0.0.1"), 0);
    acceptor.open(any_port.protocol(), error);
    if (!error) acceptor.bind(any_port, error);
    if (error)
        return std::unexpected(fmt::format("could not reserve a local port for the tunnel: {}", error.message()));
    auto bound = acceptor.local_endpoint(error);
    if (error) return std::unexpected(fmt::format("could not read the reserved local port: {}", error.message()));
    return bound.port();
}

asio::awaitable<std::expected<std::shared_ptr<Tunnel>, std::string>> open_tunnel(model::ConnConfig config) {
    if (auto valid = validate_ssh_settings(config); !valid) co_return std::unexpected(valid.error());
    auto port = reserve_local_port();
    if (!port) co_return std::unexpected(port.error());
    auto label = tunnel_label(config);
    auto child = start_ssh(ssh_args(config, *port));
    if (!child) co_return std::unexpected(child.error());

    auto executor = co_await asio::this_coro::executor;
    auto deadline = std::chrono::steady_clock::now() + WAIT_LIMIT;
    asio::ip::tcp::endpoint forward(asio::ip::make_address_v4("127.0.0.1"), *port);
    for (;;) {
        // Asking for the exit before each probe lets an ssh that gave up be reported at once with
        // its own words, not after the full wait.
        if (auto exit = (*child)->try_exit())
            co_return std::unexpected(ssh_error_message(*exit, (*child)->read_stderr()));
        asio::ip::tcp::socket probe(executor);
        // as_tuple returns a refused connection as an error code instead of throwing; refusals are
        // expected while ssh is still logging in.
        auto [error] = co_await probe.async_connect(forward, asio::experimental::as_tuple(asio::use_awaitable));
        if (!error) {
            probe.close();
            (*child)->drain_stderr();
            co_return std::make_shared<Tunnel>(Tunnel{std::move(*child), std::move(label), *port});
        }
        // The deadline is tested after a failed probe, so at least one attempt is made. With
        // probes refused at once and pauses of 100 ms, 15 seconds allow about 150 attempts.
        if (std::chrono::steady_clock::now() >= deadline) {
            auto said = (*child)->read_stderr();
            co_return std::unexpected(fmt::format("The SSH tunnel to {} did not come up within {}s.{}", label,
                                                  WAIT_LIMIT_SECS, said.empty() ? "" : " ssh said: " + said));
        }
        asio::steady_timer pause(executor, std::chrono::milliseconds(100));
        co_await pause.async_wait(asio::use_awaitable);
    }
}

} // namespace zeradeza_client::db::tunnel
