#include "update/private_dir.hpp"

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace zeradeza_client::update {

std::filesystem::path temp_dir() {
    const char* tmp = std::getenv("TMPDIR");
    if (tmp != nullptr && *tmp != '\0') return std::filesystem::path(tmp);
    return std::filesystem::path("/tmp");
}

std::expected<std::filesystem::path, std::string> make_private_dir(std::string_view prefix) {
    std::string pattern = (temp_dir() / (std::string(prefix) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
        return std::unexpected(std::error_code(errno, std::system_category()).message());
    return std::filesystem::path(pattern);
}

} // namespace zeradeza_client::update
