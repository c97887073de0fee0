// Folders of the update's own in the shared temporary directory.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace zeradeza_client::update {

// The system's temporary directory: TMPDIR when set and not empty, else /tmp.
std::filesystem::path temp_dir();

// A folder of its owner's own in temp_dir(), removed with all its content
// when the owner lets it go, whatever the work in it came to.
class PrivateDir {
public:
    // A new folder temp_dir() / (prefix + "-" + six random characters), made
    // by mkdtemp with mode 0700, so no other local user can plant, read or
    // swap a file in it. Fails with the system's text.
    [[nodiscard]] static std::expected<PrivateDir, std::string> make(std::string_view prefix);

    PrivateDir(PrivateDir&& other) noexcept : m_path(std::exchange(other.m_path, {})) {}
    PrivateDir& operator=(PrivateDir&&) = delete;
    PrivateDir(const PrivateDir&) = delete;
    PrivateDir& operator=(const PrivateDir&) = delete;
    // Removes the folder; a failure is ignored.
    ~PrivateDir();

    const std::filesystem::path& path() const { return m_path; }

private:
    explicit PrivateDir(std::filesystem::path path) : m_path(std::move(path)) {}

    std::filesystem::path m_path;
};

} // namespace zeradeza_client::update
