// The manifest the update server publishes: the latest version and its
// downloadable files for every platform, read strictly from JSON.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::update {

struct FileEntry {
    std::string name;
    // Bytes, as the manifest states them; 0 when it states nothing.
    std::uint64_t size = 0;
    // Hexadecimal SHA-256 of the file; empty when the manifest gives none.
    std::string sha256;
    // Standard Base64 of the Ed25519 signature over the file's bytes; empty
    // when the file is unsigned.
    std::string signature;

    bool operator==(const FileEntry&) const = default;
};

struct Manifest {
    std::string version;
    std::vector<FileEntry> files;

    bool operator==(const Manifest&) const = default;
};

// Reads a manifest document. Members come in any order and unknown ones are
// skipped; a missing version or name, a repeated member, a member of the
// wrong type (null included) or anything after the closing brace refuses the
// document with "json: " followed by the reader's message and position.
[[nodiscard]] std::expected<Manifest, std::string> read_manifest(std::string_view text);

} // namespace zeradeza_client::update
