// Lookup of one requested path among the embedded rows.
#include "assets/embedded_asset.hpp"

#include <algorithm>
#include <string>

namespace zeradeza_client::assets {

const EmbeddedAsset* find_embedded_asset(std::span<const EmbeddedAsset> rows, std::string_view path) {
    // Only the separator is normalised; "..", "./", case and doubled slashes
    // compare as they stand, so nothing outside the table can be reached.
    std::string wanted(path);
    std::ranges::replace(wanted, '\\', '/');
    const auto it = std::ranges::lower_bound(rows, std::string_view(wanted), {}, &EmbeddedAsset::path);
    if (it == rows.end() || it->path != wanted) {
        return nullptr;
    }
    return &*it;
}

} // namespace zeradeza_client::assets
