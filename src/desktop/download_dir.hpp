// Where files the user asked for (exports, slices, downloaded packages) are
// written: the desktop's Downloads folder, found the way the freedesktop
// user-directories convention names it.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace zeradeza_client::desktop {

// The Downloads folder that "XDG_DOWNLOAD_DIR" names in
// $XDG_CONFIG_HOME/user-dirs.dirs (~/.config/user-dirs.dirs when that
// variable is unset); when none is configured, the home folder; when there is
// no home either, the temporary folder (TMPDIR, else /tmp). The folder is
// looked up afresh on every call and never created.
std::filesystem::path download_dir();

// The home folder: $HOME when it is set and not empty, else the password
// database's entry for this user; nothing when neither names one.
std::optional<std::filesystem::path> home_dir();

// The value of `key` (such as "XDG_DOWNLOAD_DIR") in the text of a
// user-dirs.dirs file: a line KEY="value" whose value starts with $HOME
// (replaced by `home`) or with "/"; backslash escapes as the shell reads them
// inside double quotes. The last valid line wins; nothing when no line
// qualifies or the value names only $HOME without a home.
std::optional<std::filesystem::path> user_dir_entry(std::string_view file_text, std::string_view key,
                                                    const std::optional<std::filesystem::path>& home);

} // namespace zeradeza_client::desktop
