// The parts of an SSH tunnel that are plain rules over the connection record
// and ssh's output: validation, the argument list, the reading of ssh's
// standard error and the message a user sees when ssh gives up.
#pragma once

#include "model/conn_config.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::db::tunnel {

// Checks the SSH fields before anything starts: host, then user, then key
// path. A host or user that could be read as an ssh option (leading "-") or
// split into several words (white space, control characters) is refused.
[[nodiscard]] std::expected<void, std::string> validate_ssh_settings(const model::ConnConfig& config);

// "host:port via user@ssh_host", naming the tunnel in messages.
std::string tunnel_label(const model::ConnConfig& config);

// ssh's arguments, in order, for a forward from 127.0.0.1:`local_port`. The
// login comes after "--" so it can never be taken for an option.
std::vector<std::string> ssh_args(const model::ConnConfig& config, std::uint16_t local_port);

// ssh's standard error as one line: trimmed non-empty lines joined by "; ";
// empty when it is not valid UTF-8.
std::string join_ssh_stderr(std::string_view raw);

// How the ssh process ended: an exit status, or the signal that ended it.
struct SshExit {
    std::optional<int> status;
    int signal = 0;
};

// The user's message for an ssh that ended while the tunnel was coming up.
std::string ssh_error_message(const SshExit& exit, std::string_view text);

} // namespace zeradeza_client::db::tunnel
