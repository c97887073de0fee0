// Naming of export files: "{name}-{unix seconds}.{extension}" in the user's
// Downloads folder, with a name that is safe as one path component.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace zeradeza_client::desktop {

// `name` with every character that is not a Unicode letter, a Unicode number
// or '-' replaced by '_' (an ill-formed UTF-8 sequence too). The result never
// holds a '/' or a '.', and is empty only for an empty name.
std::string sanitize_name_part(std::string_view name);

// sanitize_name_part, with an empty name becoming "export".
std::string sanitize_export_name(std::string_view name);

// The current Unix time in whole seconds; 0 when the clock stands before 1970.
std::int64_t unix_seconds_now();

// "{name}-{seconds}.{extension}" for the first attempt; later attempts, used
// when that file already exists, add "-{attempt}" after the seconds.
std::string export_file_name(std::string_view safe_name, std::int64_t seconds, std::string_view extension,
                             unsigned attempt = 1);

} // namespace zeradeza_client::desktop
