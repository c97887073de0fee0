/*
 * Owns an output file from its exclusive creation until it is either kept or deleted. The
 * factories hand out an object with an open descriptor, write() may then be called repeatedly, and
 * finish() must come last for the file to survive. The descriptor doubles as the state: while it
 * is not negative, destroying or assigning over the object closes and unlinks the file.
 */
#include "desktop/export_file.hpp"

#include "desktop/export_path.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace zeradeza_client::desktop {

namespace {

// Far more same-second exports of one name than a user can make; the bound
// only keeps a folder full of such names from looping forever.
constexpr unsigned MAX_NAME_ATTEMPTS = 10000;

std::string system_text(int error) {
    return std::error_code(error, std::system_category()).message();
}

} // namespace

std::expected<ExportFile, std::string> ExportFile::create(const std::filesystem::path& dir, std::string_view safe_name,
                                                          std::int64_t seconds, std::string_view extension) {
    return create_first_free(
        dir, [&](unsigned attempt) { return export_file_name(safe_name, seconds, extension, attempt); });
}

std::expected<ExportFile, std::string>
ExportFile::create_first_free(const std::filesystem::path& dir,
                              const std::function<std::string(unsigned attempt)>& name_for) {
    for (unsigned attempt = 1; attempt <= MAX_NAME_ATTEMPTS; ++attempt) {
        auto path = dir / name_for(attempt);
        // O_EXCL also refuses to follow a symbolic link planted under the name.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return ExportFile(fd, std::move(path));
        // Only a taken name is worth another attempt; a missing folder or denied permission would
        // fail the same way for the next name.
        if (errno != EEXIST) return std::unexpected(system_text(errno));
    }
    return std::unexpected(system_text(EEXIST));
}

std::expected<ExportFile, std::error_code> ExportFile::create_new(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return std::unexpected(std::error_code(errno, std::system_category()));
    return ExportFile(fd, path);
}

// The source is left with -1, so its destructor neither closes the descriptor nor unlinks the file
// that now belongs here.
ExportFile::ExportFile(ExportFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_path(std::move(other.m_path)) {}

ExportFile& ExportFile::operator=(ExportFile&& other) noexcept {
    if (this != &other) {
        // The file held so far is closed and deleted before the new one is taken over.
        discard();
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
    }
    return *this;
}

ExportFile::~ExportFile() {
    discard();
}

void ExportFile::discard() noexcept {
    if (m_fd < 0) return;
    ::close(m_fd);
    m_fd = -1;
    ::unlink(m_path.c_str());
}

std::expected<void, std::string> ExportFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(m_fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(system_text(errno));
        }
        // Looping on a write that takes nothing would never end.
        if (written == 0) return std::unexpected(std::string("no bytes could be written"));
        // The system may accept only part: of 10 bytes with 4 taken, the loop goes on with the
        // remaining 6.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

std::expected<std::filesystem::path, std::string> ExportFile::finish() {
    // Clearing m_fd first ends ownership, so the destructor will not close the descriptor again or
    // delete the kept file.
    const int fd = std::exchange(m_fd, -1);
    // An interrupted close counts as success: Linux has released the descriptor by then, and
    // closing again could hit one reused elsewhere.
    if (::close(fd) != 0 && errno != EINTR) {
        // Saved because unlink() may overwrite errno.
        const int error = errno;
        ::unlink(m_path.c_str());
        return std::unexpected(system_text(error));
    }
    return m_path;
}

} // namespace zeradeza_client::desktop
