// Where updates come from and what proves them: the maker's update server
// and the release signing key. The program binds `official_update_source()`
// as the service the update commands use; tests hand the update functions, or
// bind, a source of their own (a loopback server, a key they generated).
#pragma once

#include <string>
#include <string_view>

namespace zeradeza_client::update {

// The version of the running program, compared with the manifest's.
std::string_view current_version();

// The maker's web site, named in messages that send the user there.
inline constexpr std::string_view MAKER_SITE_HOST = "zeradeza.com";

struct UpdateSource {
    // Scheme and host, such as "https://zeradeza.com", without a trailing "/".
    std::string base_url;
    // The Ed25519 public key that signs releases, as standard Base64 of its
    // 32 bytes; empty when the build carries none.
    std::string public_key;
};

// The maker's update server over HTTPS and the project's release key.
const UpdateSource& official_update_source();

// base_url + "/downloads/sql-client/manifest.json".
std::string manifest_url(const UpdateSource& source);
// base_url + "/downloads/sql-client/" + the file name, percent-encoded.
std::string download_url(const UpdateSource& source, std::string_view file_name);

// True when the key text is not empty after trimming white space.
bool has_public_key(const UpdateSource& source);

} // namespace zeradeza_client::update
