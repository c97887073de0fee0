/*
 * Starts child processes and copies a file through raw descriptors, turning errno values and start
 * errors into text for the caller. The copy opens the source, creates the target exclusively,
 * moves the bytes in blocks, then sets the mode, syncs and closes. Once the target exists, a
 * failure in any of these steps removes it again.
 */
#include "update/process.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace zeradeza_client::update {

namespace {

// Closes its descriptor on scope exit; release() hands it over and leaves -1, which the destructor
// skips.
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
                                                support::ChildLife life, int stdin_fd) {
    support::ChildStreams streams;
    if (stdin_fd >= 0) streams.in = stdin_fd;
    auto started = support::start_child(program, args, streams, life);
    if (!started) return std::unexpected(started.error().message());
    return *started;
}

std::expected<void, std::string> copy_to_new_file(const std::filesystem::path& from, const std::filesystem::path& to,
                                                  mode_t mode) {
    Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) return std::unexpected(system_text(errno));
    Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    // Returns directly instead of through `fail`, which would unlink a file this call did not
    // create.
    if (out.get() < 0) return std::unexpected(system_text(errno));
    // Takes the error as an argument because close and unlink may overwrite errno before the text
    // is made.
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
        // A write may take fewer bytes than asked: after 40000 of 65536, the next starts at offset
        // 40000 with 25536 left.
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
    // A late write error can surface at close, so its result counts. Releasing first keeps the
    // destructor from closing the descriptor twice.
    if (::close(out.release()) != 0) {
        const int error = errno;
        ::unlink(to.c_str());
        return std::unexpected(system_text(error));
    }
    return {};
}

} // namespace zeradeza_client::update
