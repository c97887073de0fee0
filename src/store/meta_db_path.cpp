// The location rule of the local store's file.
#include "store/meta_db_path.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace zeradeza_client::store {

namespace {

std::optional<std::string> password_database_home() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when there is no fixed limit, hence the fallback size.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry gives return code 0 with found left null, so both are tested.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    if (found->pw_dir == nullptr || *found->pw_dir == '\0') return std::nullopt;
    // pw_dir points into buffer, so the text is copied out before the buffer goes.
    return std::string(found->pw_dir);
}

std::optional<std::string> home_dir() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return std::string(home);
    return password_database_home();
}

std::filesystem::path data_dir() {
    // A relative or empty XDG_DATA_HOME is ignored, since it would make the location depend on the
    // working directory.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/') return xdg;
    if (auto home = home_dir()) return std::filesystem::path(*home) / ".local/share";
    if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr) return tmp;
    return "/tmp";
}

} // namespace

// Only builds the path: with HOME=/home/u and no XDG_DATA_HOME it is
// "/home/u/.local/share/ZeradEZA Client/meta.db".
std::filesystem::path meta_db_path() {
    return data_dir() / "ZeradEZA Client" / "meta.db";
}

} // namespace zeradeza_client::store
