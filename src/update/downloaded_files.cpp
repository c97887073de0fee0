#include "update/downloaded_files.hpp"

#include <sys/stat.h>

#include <map>
#include <mutex>

namespace zeradeza_client::update {

namespace {

struct Identity {
    dev_t device;
    ino_t inode;
};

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
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return;
    std::lock_guard lock(registry_mutex());
    registry()[comparable(path)] = Identity{info.st_dev, info.st_ino};
}

bool is_remembered_download(const std::filesystem::path& path) {
    Identity identity{};
    {
        std::lock_guard lock(registry_mutex());
        auto it = registry().find(comparable(path));
        if (it == registry().end()) return false;
        identity = it->second;
    }
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    return info.st_dev == identity.device && info.st_ino == identity.inode;
}

} // namespace zeradeza_client::update
