#include "update/apply_update.hpp"

#include "update/process.hpp"

#include <fmt/format.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <optional>
#include <thread>
#include <unistd.h>

namespace zeradeza_client::update {

namespace {

std::optional<pid_t> read_pid(const std::string& text) {
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > std::int64_t{INT32_MAX} + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<pid_t>(value);
}

void wait_for_exit(pid_t pid, const WaitPolicy& policy) {
    for (unsigned sleeps = 0; sleeps < policy.max_sleeps; ++sleeps) {
        // Signal 0 delivers nothing; any failure means the process is gone or
        // out of reach, and waiting longer would not change that.
        if (::kill(pid, 0) != 0) return;
        std::this_thread::sleep_for(policy.interval);
    }
}

// Keeps the previous executable under `backup` while `dest` stays in place:
// a second link when the file system allows it, else a copy. False when
// neither works (or there is no previous executable).
bool keep_backup(const std::filesystem::path& dest, const std::filesystem::path& backup) {
    if (::link(dest.c_str(), backup.c_str()) == 0) return true;
    return copy_to_new_file(dest, backup, 0755).has_value();
}

int failed(const std::string& reason) {
    std::fprintf(stderr, "apply-update: %s\n", reason.c_str());
    return 1;
}

} // namespace

std::filesystem::path backup_path(const std::filesystem::path& dest) {
    std::filesystem::path backup = dest;
    backup.replace_extension("bak-update");
    return backup;
}

int apply_update(std::span<const std::string> args, const WaitPolicy& wait) {
    if (args.size() < 3) {
        std::fputs("apply-update: expected <pid> <staged> <dest>\n", stderr);
        return 2;
    }
    const auto pid = read_pid(args[0]);
    if (!pid) return 2;
    const std::filesystem::path staged = args[1];
    const std::filesystem::path dest = args[2];

    wait_for_exit(*pid, wait);

    // The new version is written completely beside dest first and then
    // renamed over it in one step, so dest is never a partial file.
    const auto backup = backup_path(dest);
    auto fresh = dest;
    fresh += ".update-new";
    ::unlink(backup.c_str());
    ::unlink(fresh.c_str());
    if (auto copied = copy_to_new_file(staged, fresh, 0755); !copied)
        return failed(fmt::format("could not copy the update into place ({}); the previous version is unchanged",
                                  copied.error()));

    const bool have_backup = keep_backup(dest, backup);
    if (::rename(fresh.c_str(), dest.c_str()) != 0) {
        const std::string error = system_text(errno);
        ::unlink(fresh.c_str());
        if (have_backup) ::unlink(backup.c_str());
        return failed(
            fmt::format("could not move the update into place ({}); the previous version is unchanged", error));
    }

    auto started = spawn_process(dest.string(), {}, support::ChildLife::OutlivesProgram);
    if (!started) {
        if (!have_backup) return failed("installed, but could not relaunch: " + started.error());
        if (::rename(backup.c_str(), dest.c_str()) != 0)
            return failed(fmt::format("could not start the new version ({}), and putting the previous version back "
                                      "failed ({}); it is kept as {}",
                                      started.error(), system_text(errno), backup.string()));
        return failed(
            fmt::format("could not start the new version ({}); restored the previous version", started.error()));
    }
    if (have_backup) ::unlink(backup.c_str());
    return 0;
}

void apply_update_entry(std::span<const std::string> args) {
    const int status = apply_update(args);
    std::fflush(nullptr);
    std::exit(status);
}

} // namespace zeradeza_client::update
