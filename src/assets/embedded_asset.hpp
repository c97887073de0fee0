// The web interface's files as compiled into the program: one row per file
// of the built interface folder, sorted by path, and the lookup over them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace zeradeza_client::assets {

struct EmbeddedAsset {
    // Relative to the interface folder, "/" between segments, no leading "/".
    std::string_view path;
    // Modification time at build, Unix seconds; set for every row.
    std::optional<std::uint64_t> modified;
    // Creation time; the build does not record it.
    std::optional<std::uint64_t> created;
    // SHA-256 of the contents.
    std::array<std::uint8_t, 32> digest;
    // The file as is, in the program's read-only data.
    std::span<const std::uint8_t> contents;
};

// The rows built into this program, sorted by path in byte order.
std::span<const EmbeddedAsset> embedded_asset_table();

// The row whose path equals `path` byte for byte after every "\" became "/",
// found by bisection over `rows` (sorted by path); nullptr when none does.
const EmbeddedAsset* find_embedded_asset(std::span<const EmbeddedAsset> rows, std::string_view path);

} // namespace zeradeza_client::assets
