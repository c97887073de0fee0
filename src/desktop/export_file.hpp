// The file an export is written into. It is created exclusively, so an
// export never replaces a file the user already has, and it is removed again
// unless the export finishes, so a failed export leaves nothing behind.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

namespace zeradeza_client::desktop {

class ExportFile {
public:
    // Creates export_file_name(safe_name, seconds, extension) in `dir`, and
    // when that name is taken the next free "-2", "-3", ... variant. Fails
    // with the system's text for the failure ("Permission denied", "No such
    // file or directory", ...). The folder is never created.
    [[nodiscard]] static std::expected<ExportFile, std::string> create(const std::filesystem::path& dir,
                                                                       std::string_view safe_name, std::int64_t seconds,
                                                                       std::string_view extension);

    // Creates the first name of name_for(1), name_for(2), ... that is free
    // in `dir`, the same way.
    [[nodiscard]] static std::expected<ExportFile, std::string>
    create_first_free(const std::filesystem::path& dir, const std::function<std::string(unsigned attempt)>& name_for);

    // Creates exactly `path`, exclusively (a taken name or a symbolic link
    // planted under it fails with EEXIST). The error is the system's, so a
    // caller can tell a taken name from other failures.
    [[nodiscard]] static std::expected<ExportFile, std::error_code> create_new(const std::filesystem::path& path);

    ExportFile(ExportFile&& other) noexcept;
    ExportFile& operator=(ExportFile&& other) noexcept;
    ExportFile(const ExportFile&) = delete;
    ExportFile& operator=(const ExportFile&) = delete;

    // Closes and removes the file unless finish() succeeded.
    ~ExportFile();

    const std::filesystem::path& path() const { return m_path; }

    // Appends all of `bytes`; fails with the system's text (for instance
    // "No space left on device"). A write that takes no bytes fails too.
    [[nodiscard]] std::expected<void, std::string> write(std::string_view bytes);

    // Closes the file and keeps it; returns its path. A failure to close
    // (data that could not be flushed) fails, and the file is removed.
    [[nodiscard]] std::expected<std::filesystem::path, std::string> finish();

private:
    ExportFile(int fd, std::filesystem::path path) : m_fd(fd), m_path(std::move(path)) {}
    void discard() noexcept;

    int m_fd = -1;
    std::filesystem::path m_path;
};

} // namespace zeradeza_client::desktop
