// Installing an update while the program runs: the verified package is
// unpacked, its executable staged next to the running one, and this same
// executable is started in its "--apply-update" mode to swap the two once
// the program has ended.
#pragma once

#include "update/update_source.hpp"

#include <asio/awaitable.hpp>

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zeradeza_client::update {

// The executable's name inside a package, and of the staged copy.
inline constexpr std::string_view UPDATE_BINARY_NAME = "vozuvivo-ruduru";
inline constexpr std::string_view STAGED_NAME = "vozuvivo-ruduru.staged";
inline constexpr std::string_view WRITE_PROBE_NAME = ".tirlo-update-probe";

struct InstallTarget {
    // The installed executable: replaced by the update, and started as the
    // helper that replaces it.
    std::filesystem::path exe;
    // The process the helper waits for before it swaps.
    pid_t pid = 0;
};

// This process and its executable (/proc/self/exe); the system's text when
// the path cannot be read.
[[nodiscard]] std::expected<InstallTarget, std::string> running_install_target();

// The first entry named exactly "vozuvivo-ruduru" that is not a directory,
// depth first in listing order, links followed.
std::optional<std::filesystem::path> find_update_binary(const std::filesystem::path& folder);

// Starts target.exe with "--apply-update", target.pid, `staged` and
// target.exe. Answers the helper's process id; failure "could not schedule
// the install: {}".
[[nodiscard]] std::expected<pid_t, std::string> schedule_apply_update(const InstallTarget& target,
                                                                      const std::filesystem::path& staged);

// Blocking: checks that the executable's folder can be written, unpacks the
// verified package bytes with tar into a new private folder, stages the
// executable found there with mode 0755 and schedules the helper. The folder
// is removed again before it answers, whatever the outcome.
[[nodiscard]] std::expected<pid_t, std::string> stage_update(std::string_view package, const InstallTarget& target);

// Checks again, downloads and verifies into a new private folder, stages and
// schedules the helper for `target`. Answers the helper's process id. Every
// private folder it made is gone by then, whatever the outcome.
asio::awaitable<std::expected<pid_t, std::string>> install_update(UpdateSource source, InstallTarget target);

// The install command's whole work: install_update for this running program,
// then, once the helper runs, a detached thread that ends this process 400 ms
// later with status 0 and without any further shutdown, which leaves the
// caller time to answer. On failure nothing ends and the text says why.
asio::awaitable<std::expected<void, std::string>> install_and_restart(UpdateSource source);

} // namespace zeradeza_client::update
