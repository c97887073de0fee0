// Where the local store's file lives.
#pragma once

#include <filesystem>

namespace zeradeza_client::store {

// The path of "meta.db" under the user's data directory: XDG_DATA_HOME when it
// is absolute, else the home directory's ".local/share", else the temporary
// directory; then the folder "ZeradEZA Client". Reads only the environment
// and the password database; cannot fail.
std::filesystem::path meta_db_path();

} // namespace zeradeza_client::store
