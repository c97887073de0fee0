// The test services' sshd as the tunnel tests reach it through the real ssh
// command. ssh reads known_hosts from the account's home directory, not from
// $HOME, so a test that needs the server's host key runs ssh through a thin
// wrapper named ssh, first on PATH, that hands the real ssh one extra
// UserKnownHostsFile option and the program's arguments unchanged.
#pragma once

#include "model/conn_config.hpp"

#include <cstdint>
#include <string>

namespace zc_test {

struct SshService {
    std::string host;
    std::uint16_t port = 0;
    std::string user;
    std::string key_path;
    std::string known_hosts;

    // Makes `record` reach its server through this sshd.
    void tunnel(zeradeza_client::model::ConnConfig& record) const;

    // A fresh folder named after `name` that holds the wrapper, to be put
    // first on PATH.
    std::string wrapper_dir(const std::string& name) const;
};

// Reads the sshd's settings into `service`. A missing one skips the test, or
// fails it under CI, as ZC_REQUIRE_ENV does: the caller stops when
// IsSkipped() or HasFatalFailure() says so.
void require_ssh_service(SshService& service);

} // namespace zc_test
