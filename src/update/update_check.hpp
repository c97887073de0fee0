// Whether a newer version of the program has been published for this
// platform: the manifest is fetched afresh on every check and nothing is
// cached.
#pragma once

#include "update/manifest.hpp"
#include "update/update_source.hpp"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace zeradeza_client::update {

// What the interface is told about the latest published version.
struct UpdateCheck {
    std::string current;
    // The manifest's version exactly as served.
    std::string latest;
    // Newer than the running version and a file for this platform exists.
    bool available = false;
    // The chosen file; all four absent when the manifest has none for this
    // platform.
    std::optional<std::string> filename;
    std::optional<std::string> url;
    std::optional<std::uint64_t> size;
    std::optional<std::string> sha256;
    // Downloads will be checked against the built-in signing key.
    bool is_signed = false;

    bool operator==(const UpdateCheck&) const = default;
};

// The check together with the chosen file, which downloads then use.
struct CheckOutcome {
    UpdateCheck check;
    std::optional<FileEntry> file;
};

// Blocking: GETs the manifest within 8 seconds and reads it. Failures:
// "update server returned HTTP {}", "could not reach the update server: {}",
// "invalid update manifest: {}" (a body over 10 MiB included).
[[nodiscard]] std::expected<Manifest, std::string> fetch_manifest(const UpdateSource& source);

// The check for a manifest: the first file that is this platform's package
// is chosen, and `available` needs a newer version and a chosen file.
CheckOutcome evaluate_manifest(const Manifest& manifest, const UpdateSource& source);

// `fetch_manifest` on the blocking pool, then `evaluate_manifest`.
asio::awaitable<std::expected<CheckOutcome, std::string>> check_for_update(UpdateSource source);

} // namespace zeradeza_client::update
