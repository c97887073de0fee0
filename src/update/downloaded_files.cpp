#include "update/downloaded_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>

namespace zeradeza_client::update {

namespace {

// An open handle on each saved file keeps its inode allocated, so a file
// put in its place later can never carry the same identity.
struct Identity {
    int fd;
};

// Guards registry(): the saved files and the handles that pin them.
std::mutex& registry_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::map<std::filesystem::path, Identity>& registry() {
    static std::map<std::filesystem::path, Identity> files;
    return files;
}

// Repeated separators and "." components make no difference; nothing else is
// resolved, so ".." and links never reach a remembered file by another way.
std::filesystem::path comparable(const std::filesystem::path& path) {
    std::filesystem::path out;
    for (const auto& part : path) {
        if (part == ".") continue;
        out /= part;
    }
    return out;
}

} // namespace

void remember_download(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    std::lock_guard lock(registry_mutex());
    auto [it, added] = registry().try_emplace(comparable(path), Identity{fd});
    if (!added) {
        ::close(it->second.fd);
        it->second.fd = fd;
    }
}

bool is_remembered_download(const std::filesystem::path& path) {
    struct stat saved {};
    {
        std::lock_guard lock(registry_mutex());
        auto it = registry().find(comparable(path));
        if (it == registry().end() || ::fstat(it->second.fd, &saved) != 0) return false;
    }
    struct stat now {};
    if (::lstat(path.c_str(), &now) != 0 || !S_ISREG(now.st_mode)) return false;
    return now.st_dev == saved.st_dev && now.st_ino == saved.st_ino;
}

} // namespace zeradeza_client::update
