// The "--apply-update" mode: the helper process that waits for the old
// program to end, puts the staged executable in its place and starts it.
// It uses no window, runtime or service, and reports only on standard error
// and through its exit status.
#pragma once

#include <chrono>
#include <filesystem>
#include <span>
#include <string>

namespace zeradeza_client::update {

// How long the helper waits for the old process: a probe every `interval`,
// at most `max_sleeps` sleeps, then the swap goes ahead regardless.
struct WaitPolicy {
    std::chrono::milliseconds interval{200};
    unsigned max_sleeps = 150;
};

// dest with its extension replaced by "bak-update" ("app" gives
// "app.bak-update").
std::filesystem::path backup_path(const std::filesystem::path& dest);

// Given the arguments after "--apply-update" (pid, staged, dest; more are
// ignored): 2 for fewer than three arguments (with a usage line) or a pid
// that is not a 32-bit decimal integer (silently); 1 when the swap or the
// start of the new version fails (with "apply-update: " and the reason); 0
// when the new version runs. The new version replaces dest by an atomic
// rename of a fully written copy; the previous one is kept as the backup
// until the new one has started, and put back when it cannot start.
int apply_update(std::span<const std::string> args, const WaitPolicy& wait = {});

// `apply_update`, then the end of the process with its status.
[[noreturn]] void apply_update_entry(std::span<const std::string> args);

} // namespace zeradeza_client::update
