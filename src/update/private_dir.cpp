/*
 * Makes uniquely named folders for temporary files and deletes each with its contents when its
 * owner is destroyed.
 */
#include "update/private_dir.hpp"

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace zeradeza_client::update {

std::filesystem::path temp_dir() {
    const char* tmp = std::getenv("TMPDIR");
    // A TMPDIR that is set but empty counts as unset.
    if (tmp != nullptr && *tmp != '\0') return std::filesystem::path(tmp);
    return std::filesystem::path("/tmp");
}

std::expected<PrivateDir, std::string> PrivateDir::make(std::string_view prefix) {
    std::string pattern = (temp_dir() / (std::string(prefix) + "-XXXXXX")).string();
    // mkdtemp writes the chosen name over the X's, so `pattern` then holds the real path.
    if (::mkdtemp(pattern.data()) == nullptr)
        return std::unexpected(std::error_code(errno, std::system_category()).message());
    return PrivateDir(std::filesystem::path(pattern));
}

PrivateDir::~PrivateDir() {
    if (m_path.empty()) return;
    std::error_code ignored;
    // The error_code overload reports a failed removal without throwing out of the destructor.
    std::filesystem::remove_all(m_path, ignored);
}

} // namespace zeradeza_client::update
