#include "update/process.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

extern char** environ;

namespace zeradeza_client::update {

namespace {

class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    int get() const { return m_fd; }
    int release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

} // namespace

std::string system_text(int error) {
    return std::error_code(error, std::system_category()).message();
}

std::expected<pid_t, std::string> spawn_process(const std::string& program, const std::vector<std::string>& args,
                                                int stdin_fd) {
    std::vector<std::string> copies;
    copies.reserve(args.size() + 1);
    copies.push_back(program);
    copies.insert(copies.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : copies)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdin_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stdin_fd, STDIN_FILENO);
    pid_t pid = -1;
    const bool search = program.find('/') == std::string::npos;
    const int error = search ? posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ)
                             : posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return std::unexpected(system_text(error));
    return pid;
}

std::expected<void, std::string> copy_to_new_file(const std::filesystem::path& from, const std::filesystem::path& to,
                                                  mode_t mode) {
    Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) return std::unexpected(system_text(errno));
    Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (out.get() < 0) return std::unexpected(system_text(errno));
    auto fail = [&](int error) -> std::expected<void, std::string> {
        ::close(out.release());
        ::unlink(to.c_str());
        return std::unexpected(system_text(error));
    };
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(in.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        if (got == 0) break;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out.get(), buffer + done, static_cast<std::size_t>(got - done));
            if (put < 0) {
                if (errno == EINTR) continue;
                return fail(errno);
            }
            done += put;
        }
    }
    // The mode given at creation was narrowed by the umask.
    if (::fchmod(out.get(), mode) != 0) return fail(errno);
    if (::fsync(out.get()) != 0) return fail(errno);
    if (::close(out.release()) != 0) {
        const int error = errno;
        ::unlink(to.c_str());
        return std::unexpected(system_text(error));
    }
    return {};
}

} // namespace zeradeza_client::update
