// A local port forward made by the system's ssh command, the way a tunnelled
// connection reaches its database. ssh runs in batch mode, so only the user's
// keys and agent can log in. The tunnel is shared by every copy of its open
// connection; ssh is killed when the last holder drops it, and ends with the
// program however the program ends.
#pragma once

#include "db/engine/tunnel/ssh_command.hpp"
#include "model/conn_config.hpp"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <sys/types.h>

namespace zeradeza_client::db::tunnel {

// The running ssh process with the read end of its standard error. Dropping
// it kills ssh and reaps it in the background.
class SshChild {
public:
    SshChild(pid_t pid, int stderr_fd) : m_pid(pid), m_stderr_fd(stderr_fd) {}
    SshChild(const SshChild&) = delete;
    SshChild& operator=(const SshChild&) = delete;
    ~SshChild();

    pid_t pid() const { return m_pid; }

    // How ssh ended when it has ended; nothing while it runs (or when its
    // state cannot be read).
    std::optional<SshExit> try_exit();

    // Kills ssh (a failure is ignored) and reads its standard error to the
    // end, joined into one line.
    std::string read_stderr();

    // Keeps reading standard error in the background and throws it away, so
    // a long-lived tunnel never blocks on a full pipe.
    void drain_stderr();

private:
    pid_t m_pid;
    int m_stderr_fd;
    bool m_reaped = false;
};

struct Tunnel {
    std::unique_ptr<SshChild> child;
    std::string label;
    std::uint16_t local_port = 0;
};

// Binds 127.0.0.1:0, reads the port the system chose and closes the listener.
[[nodiscard]] std::expected<std::uint16_t, std::string> reserve_local_port();

// Validates the record, reserves a port, starts ssh and waits up to 15
// seconds for the forward to accept a connection. Each failure is a text for
// the user; no ssh process is left behind after one.
asio::awaitable<std::expected<std::shared_ptr<Tunnel>, std::string>> open_tunnel(model::ConnConfig config);

} // namespace zeradeza_client::db::tunnel
