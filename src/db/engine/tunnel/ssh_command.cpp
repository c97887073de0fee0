/*
 * Builds the argument list for an ssh process that forwards a local port to the database, and
 * turns what that process printed and how it ended into a message for the user. The argument
 * builder checks nothing itself, so the settings have to pass validation first. Both trim the
 * login parts and the key path in the same way, so the text that was checked is the text ssh
 * receives. The functions share no state: each works from its arguments alone.
 */
#include "db/engine/tunnel/ssh_command.hpp"

#include "db/engine/engine_defaults.hpp"
#include "support/ascii_case.hpp"
#include "support/unicode_text.hpp"

#include <fmt/format.h>

#include <sys/stat.h>

namespace zeradeza_client::db::tunnel {
namespace {

std::string remote_host(const model::ConnConfig& config) {
    return config.host.empty() ? "127.0.0.1" : config.host;
}

std::uint16_t ssh_port(const model::ConnConfig& config) {
    return config.ssh_port != 0 ? config.ssh_port : 22;
}

// A login part that ssh would read as an option or as several words.
bool unsafe_login_part(std::string_view text) {
    if (text.starts_with('-')) return true;
    // The unsigned type matters: where char is signed, the bytes of a non-ASCII name would be
    // negative and count as control characters.
    for (unsigned char c : text)
        if (c <= 0x20 || c == 0x7f) return true;
    // The loop above lets a no-break space through, since its UTF-8 bytes C2 A0 both lie above
    // 0x7f.
    return support::trim_white_space(text).size() != text.size() || text.find("\u00a0") != std::string_view::npos;
}

} // namespace

std::expected<void, std::string> validate_ssh_settings(const model::ConnConfig& config) {
    auto host = support::trim_white_space(config.ssh_host);
    auto user = support::trim_white_space(config.ssh_username);
    auto key = support::trim_white_space(config.ssh_key_path);
    if (host.empty()) return std::unexpected("Enter the SSH host to tunnel through.");
    if (user.empty()) return std::unexpected("Enter the SSH user.");
    if (unsafe_login_part(host))
        return std::unexpected("The SSH host must not start with \"-\" or contain spaces or control characters.");
    if (unsafe_login_part(user))
        return std::unexpected("The SSH user must not start with \"-\" or contain spaces or control characters.");
    if (!key.empty()) {
        struct stat info {};
        if (::stat(std::string(key).c_str(), &info) != 0) return std::unexpected(fmt::format("No SSH key at {}.", key));
    }
    return {};
}

std::string tunnel_label(const model::ConnConfig& config) {
    return fmt::format("{}:{} via {}@{}", remote_host(config), port_or_default(config.engine, config.port),
                       support::trim_white_space(config.ssh_username), support::trim_white_space(config.ssh_host));
}

std::vector<std::string> ssh_args(const model::ConnConfig& config, std::uint16_t local_port) {
    std::vector<std::string> args = {
        "-N",
        "-T",
        "-o",
        "BatchMode=yes",
        "-o",
        "StrictHostKeyChecking=yes",
        "-o",
        "ExitOnForwardFailure=yes",
        "-o",
        "ConnectTimeout=10",
        "-o",
        "ServerAliveInterval=30",
        "-o",
        "ServerAliveCountMax=3",
        "-L",
        fmt::format("127.0.0.1:{}:{}:{}", local_port, remote_host(config), port_or_default(config.engine, config.port)),
        "-p",
        std::to_string(ssh_port(config)),
    };
    auto key = support::trim_white_space(config.ssh_key_path);
    if (!key.empty()) {
        // Without IdentitiesOnly ssh may also offer the agent's other keys, and the server could
        // refuse the login for too many attempts before this one is tried.
        args.insert(args.end(), {"-i", std::string(key), "-o", "IdentitiesOnly=yes"});
    }
    args.push_back("--");
    args.push_back(fmt::format("{}@{}", support::trim_white_space(config.ssh_username),
                               support::trim_white_space(config.ssh_host)));
    return args;
}

// Joins the non-blank lines with "; ", so "a\r\n\n b" becomes "a; b". Text that is not valid UTF-8
// gives an empty string.
std::string join_ssh_stderr(std::string_view raw) {
    if (!support::is_valid_utf8(raw)) return {};
    std::string out;
    while (!raw.empty()) {
        auto end = raw.find('\n');
        auto line = raw.substr(0, end);
        // A last line without a newline leaves nothing behind, which ends the loop.
        raw = end == std::string_view::npos ? std::string_view() : raw.substr(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        line = support::trim_white_space(line);
        if (line.empty()) continue;
        if (!out.empty()) out += "; ";
        out += line;
    }
    return out;
}

// The first match wins, so a known cause in the text comes before the exit status. The needles
// must be lower case, as they are sought in the lowered copy, while the message quotes the text as
// given.
std::string ssh_error_message(const SshExit& exit, std::string_view text) {
    auto lower = support::ascii_lower(text);
    auto has = [&](std::string_view needle) { return lower.find(needle) != std::string::npos; };
    if (has("host key verification failed") || has("no matching host key"))
        return fmt::format("SSH refused the host key. Connect once from a terminal to check and accept the "
                           "fingerprint, then try again. ({})",
                           text);
    if (has("permission denied"))
        return fmt::format(
            "SSH authentication failed. This uses your keys and ssh-agent \u2014 there is no password prompt. ({})",
            text);
    if (has("could not resolve hostname")) return fmt::format("SSH could not resolve that host. ({})", text);
    if (has("connection refused") || has("connection timed out"))
        return fmt::format("Could not reach the SSH host. ({})", text);
    if (exit.status) {
        if (!text.empty()) return fmt::format("ssh exited with status {}: {}", *exit.status, text);
        return fmt::format("ssh exited with status {}.", *exit.status);
    }
    return fmt::format("ssh was terminated. {}", text);
}

} // namespace zeradeza_client::db::tunnel
