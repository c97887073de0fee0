// Tests on the file names that a manifest lists and that land on disk.
#pragma once

#include <string>
#include <string_view>

namespace zeradeza_client::update {

// True when `name` is this platform's program package: after lower-casing
// A-Z, it does not end with ".sha256" or ".sig" and contains "linux" and
// "x86_64" or "amd64".
bool is_platform_artifact(std::string_view name);

// True for a name that can only name a file inside a folder: not empty, made
// of ASCII letters, digits, ".", "_", "+" and "-", and not starting with ".".
bool is_plain_file_name(std::string_view name);

// `text` with every byte outside the unreserved set of URLs (letters,
// digits, "-", ".", "_", "~") written as %XX.
std::string percent_encode(std::string_view text);

// The n-th alternative of a file name that is taken already: " (n)" goes
// before the extension (".tar.gz" and the like count as one), so the name
// keeps its type. n = 0 answers the name itself.
std::string numbered_file_name(std::string_view name, unsigned n);

} // namespace zeradeza_client::update
