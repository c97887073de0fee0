// Answers the scheme handler's asset requests from the compiled-in table.
#include "assets/embedded_assets.hpp"

#include "assets/embedded_asset.hpp"

#include <tirlo/scheme/assets.hpp>

namespace zeradeza_client::assets {

std::optional<tirlo::Asset> EmbeddedAssets::get(std::string_view path) const {
    const EmbeddedAsset* row = find_embedded_asset(embedded_asset_table(), path);
    if (row == nullptr) {
        return std::nullopt;
    }
    return tirlo::Asset{
        .content = {row->contents.begin(), row->contents.end()},
        .mime_type = std::string(tirlo::scheme::mime_for_path(path)),
    };
}

} // namespace zeradeza_client::assets
