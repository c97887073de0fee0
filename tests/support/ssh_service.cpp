/*
 * Hands tests the settings of an SSH server: require_ssh_service reads them into a service value
 * first, and the methods then copy them into a connection record or a wrapper script named ssh.
 */
#include "zc_test/ssh_service.hpp"

#include "zc_test/test_env.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace zc_test {

void SshService::tunnel(zeradeza_client::model::ConnConfig& record) const {
    record.ssh_enabled = true;
    record.ssh_host = host;
    record.ssh_port = port;
    record.ssh_username = user;
    record.ssh_key_path = key_path;
}

std::string SshService::wrapper_dir(const std::string& name) const {
    const auto dir = scratch_dir(name);
    const auto path = dir + "/ssh";
    // The absolute path keeps the script from finding itself when its folder is on PATH. The
    // stream is a temporary closed at the end of this statement, so the script is complete before
    // it becomes executable.
    std::ofstream(path) << "#!/bin/sh\nexec /usr/bin/ssh -o UserKnownHostsFile=" << known_hosts << " \"$@\"\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return dir;
}

void require_ssh_service(SshService& service) {
    ZC_REQUIRE_ENV(host, "ZC_SSH_HOST");
    ZC_REQUIRE_ENV(port, "ZC_SSH_PORT");
    ZC_REQUIRE_ENV(user, "ZC_SSH_USER");
    ZC_REQUIRE_ENV(key_path, "ZC_SSH_KEY");
    ZC_REQUIRE_ENV(known_hosts, "ZC_SSH_KNOWN_HOSTS");
    service = SshService{.host = host,
                         .port = static_cast<std::uint16_t>(std::stoi(port)),
                         .user = user,
                         .key_path = key_path,
                         .known_hosts = known_hosts};
}

} // namespace zc_test
