// The user-dirs.dirs file is written by the desktop's xdg-user-dirs tool and
// read by shells, so its values are parsed with the shell's double-quote rules
// rather than taken byte for byte.
#include "desktop/download_dir.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zeradeza_client::desktop {

namespace {

// A variable set to the empty string counts as unset. The value is copied, since getenv's pointer
// may not survive a later change to the environment.
std::optional<std::string> env_value(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

// The text between the double quotes of a shell word, with \$ \` \" \\ and
// an escaped newline unescaped; nothing when the word is not one quoted
// string (possibly followed by blanks).
std::optional<std::string> unquote_shell_word(std::string_view word) {
    if (word.empty() || word.front() != '"') return std::nullopt;
    std::string out;
    for (std::size_t i = 1; i < word.size(); ++i) {
        const char c = word[i];
        if (c == '\\' && i + 1 < word.size()) {
            const char next = word[i + 1];
            if (next == '$' || next == '`' || next == '"' || next == '\\' || next == '\n') {
                // An escaped newline joins two lines in the shell, so both characters vanish.
                if (next != '\n') out.push_back(next);
                ++i;
                continue;
            }
            // Before any other character the backslash stands for itself: "a\b" keeps all three
            // characters, the b being read on the next round.
            out.push_back(c);
            continue;
        }
        if (c == '"') {
            if (word.substr(i + 1).find_first_not_of(" \t\r") != std::string_view::npos) return std::nullopt;
            return out;
        }
        out.push_back(c);
    }
    // The closing quote never came.
    return std::nullopt;
}

// Accepts only an absolute path or one that starts at $HOME; a relative value gives nothing.
std::optional<std::filesystem::path> resolve_value(const std::string& value,
                                                   const std::optional<std::filesystem::path>& home) {
    constexpr std::string_view home_var = "$HOME";
    if (value.starts_with(home_var)) {
        const std::string_view rest = std::string_view(value).substr(home_var.size());
        // Something like $HOMEWORK names another variable, so only a slash or the end may follow.
        if (!home || (!rest.empty() && rest.front() != '/')) return std::nullopt;
        if (rest.find_first_not_of('/') == std::string_view::npos) return *home;
        // The leading slashes are cut off because joining an absolute path would replace the home
        // directory: $HOME/Downloads has to join as Downloads.
        return *home / std::filesystem::path(rest.substr(rest.find_first_not_of('/')));
    }
    if (value.starts_with('/')) return std::filesystem::path(value);
    return std::nullopt;
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return std::move(text).str();
}

} // namespace

// HOME wins over the account's entry in the user database, as it does in shells.
std::optional<std::filesystem::path> home_dir() {
    if (auto home = env_value("HOME")) return std::filesystem::path(*home);
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 where the system states no size, hence the fallback.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry is reported as success with `found` left null, so both are tested.
    // The strings lie in `buffer`, and the path copies them before it goes away.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && *found->pw_dir != '\0')
        return std::filesystem::path(found->pw_dir);
    return std::nullopt;
}

// The last usable line for `key` wins, as with repeated assignments in a shell; a later line that
// can't be parsed leaves the earlier value standing.
std::optional<std::filesystem::path> user_dir_entry(std::string_view file_text, std::string_view key,
                                                    const std::optional<std::filesystem::path>& home) {
    std::optional<std::filesystem::path> found;
    std::size_t start = 0;
    while (start <= file_text.size()) {
        std::size_t end = file_text.find('\n', start);
        if (end == std::string_view::npos) end = file_text.size();
        std::string_view line = file_text.substr(start, end - start);
        start = end + 1;

        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos || line[first] == '#') continue;
        line.remove_prefix(first);
        // The equals sign must follow at once, so XDG_DOWNLOAD_DIR_OLD= is no match; the size test
        // keeps the index within the line.
        if (!line.starts_with(key) || line.size() == key.size() || line[key.size()] != '=') continue;
        if (auto value = unquote_shell_word(line.substr(key.size() + 1))) {
            if (auto path = resolve_value(*value, home)) found = std::move(path);
        }
    }
    return found;
}

// Falls back step by step: the configured entry, the home directory, TMPDIR, then /tmp. It always
// returns a path but doesn't check that the directory exists.
std::filesystem::path download_dir() {
    const auto home = home_dir();
    std::optional<std::filesystem::path> config_dir;
    // A relative XDG_CONFIG_HOME is ignored, as the base directory specification asks, and .config
    // under home is used instead.
    if (auto config_home = env_value("XDG_CONFIG_HOME"); config_home && config_home->starts_with('/'))
        config_dir = std::filesystem::path(*config_home);
    else if (home)
        config_dir = *home / ".config";

    if (config_dir) {
        if (auto text = read_file(*config_dir / "user-dirs.dirs")) {
            if (auto downloads = user_dir_entry(*text, "XDG_DOWNLOAD_DIR", home)) return *downloads;
        }
    }
    if (home) return *home;
    if (auto tmp = env_value("TMPDIR")) return std::filesystem::path(*tmp);
    return std::filesystem::path("/tmp");
}

} // namespace zeradeza_client::desktop
