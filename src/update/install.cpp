#include "update/install.hpp"

#include "support/blocking_job.hpp"
#include "support/co_try.hpp"
#include "update/download.hpp"
#include "update/private_dir.hpp"
#include "update/process.hpp"
#include "update/update_check.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace zeradeza_client::update {

namespace {

// True when a new file can be made in `folder`; the probe is removed again.
bool folder_writable(const std::filesystem::path& folder) {
    const auto probe = folder / WRITE_PROBE_NAME;
    ::unlink(probe.c_str());
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool written = false;
    if (fd >= 0) {
        written = ::write(fd, "x", 1) == 1;
        written = ::close(fd) == 0 && written;
    }
    ::unlink(probe.c_str());
    return written;
}

// Runs tar on the package bytes, fed through a socket (whose writes cannot
// raise SIGPIPE when tar stops reading early), so tar reads exactly the
// bytes that were verified and never a file someone could swap.
[[nodiscard]] std::expected<void, std::string> extract(std::string_view package, const std::filesystem::path& into) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return std::unexpected("tar: " + system_text(errno));
    auto tar = spawn_process("tar", {"xzf", "-", "-C", into.string()}, support::ChildLife::EndsWithProgram, ends[0]);
    ::close(ends[0]);
    if (!tar) {
        ::close(ends[1]);
        return std::unexpected("tar: " + tar.error());
    }
    while (!package.empty()) {
        const ssize_t sent = ::send(ends[1], package.data(), package.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            break; // tar stopped reading; its exit status tells why
        }
        package.remove_prefix(static_cast<std::size_t>(sent));
    }
    ::close(ends[1]);
    int status = 0;
    while (::waitpid(*tar, &status, 0) < 0) {
        if (errno != EINTR) return std::unexpected("could not extract the update");
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::unexpected("could not extract the update");
    return {};
}

[[noreturn]] void exit_after_install() {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // No destructors and no exit handlers: the window and the services are
    // left as they are, only buffered output is written out.
    std::fflush(nullptr);
    std::_Exit(0);
}

struct InstallJob {
    FileEntry file;
    UpdateSource source;
    InstallTarget target;

    [[nodiscard]] std::expected<pid_t, std::string> operator()() const {
        auto bytes = download_verified(file, source);
        if (!bytes) return std::unexpected(std::move(bytes.error()));
        auto folder = PrivateDir::make("zeradeza-update");
        if (!folder) return std::unexpected("could not save the update: " + folder.error());
        auto saved = save_update(folder->path(), file.name, *bytes);
        if (!saved) return std::unexpected(std::move(saved.error()));
        return stage_update(*bytes, target);
    }
};

} // namespace

std::expected<InstallTarget, std::string> running_install_target() {
    std::error_code error;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::unexpected(error.message());
    return InstallTarget{std::move(exe), ::getpid()};
}

std::optional<std::filesystem::path> find_update_binary(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error) return std::nullopt;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) return std::nullopt;
        const auto path = folder / it->path().filename();
        std::error_code stat_error;
        if (std::filesystem::is_directory(path, stat_error)) {
            if (auto found = find_update_binary(path)) return found;
            continue;
        }
        if (path.filename() == UPDATE_BINARY_NAME) return path;
    }
    return std::nullopt;
}

std::expected<pid_t, std::string> schedule_apply_update(const InstallTarget& target,
                                                        const std::filesystem::path& staged) {
    // The helper replaces this program once it has ended, so it must outlive it.
    auto helper = spawn_process(target.exe.string(),
                                {"--apply-update", std::to_string(target.pid), staged.string(), target.exe.string()},
                                support::ChildLife::OutlivesProgram);
    if (!helper) return std::unexpected("could not schedule the install: " + helper.error());
    return helper;
}

std::expected<pid_t, std::string> stage_update(std::string_view package, const InstallTarget& target) {
    const auto folder = target.exe.parent_path();
    if (folder.empty()) return std::unexpected("bad exe path");
    if (!folder_writable(folder))
        return std::unexpected(fmt::format("no write permission for {} — downloading instead", folder.string()));
    auto extraction = PrivateDir::make("zeradeza-update-lin");
    if (!extraction) return std::unexpected(std::move(extraction.error()));
    if (auto extracted = extract(package, extraction->path()); !extracted) return std::unexpected(extracted.error());
    auto binary = find_update_binary(extraction->path());
    if (!binary) return std::unexpected("no binary in the update");
    const auto staged = folder / STAGED_NAME;
    // A new file each time, so a link left under the staged name cannot
    // redirect the copy.
    ::unlink(staged.c_str());
    if (auto copied = copy_to_new_file(*binary, staged, 0755); !copied) return std::unexpected(copied.error());
    return schedule_apply_update(target, staged);
}

asio::awaitable<std::expected<pid_t, std::string>> install_update(UpdateSource source, InstallTarget target) {
    ZC_CO_TRY(check, check_for_update(source));
    if (!check->check.available || !check->file)
        co_return std::unexpected("No newer update is available for this platform.");
    auto job = support::run_blocking_job(InstallJob{*check->file, std::move(source), std::move(target)});
    co_return co_await std::move(job);
}

asio::awaitable<std::expected<void, std::string>> install_and_restart(UpdateSource source) {
    auto target = running_install_target();
    if (!target) co_return std::unexpected(std::move(target.error()));
    ZC_CO_TRY(helper, install_update(std::move(source), std::move(*target)));
    // The helper waits for this process to end.
    support::start_blocking_job(&exit_after_install);
    co_return std::expected<void, std::string>{};
}

} // namespace zeradeza_client::update
