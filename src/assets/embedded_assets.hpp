// The program's asset source: serves the embedded web interface to the
// framework's scheme handler. Stateless; nothing is read from disk.
#pragma once

#include <tirlo/asset_source.hpp>

namespace zeradeza_client::assets {

class EmbeddedAssets final : public tirlo::AssetSource {
public:
    // A fresh copy of the file named `path` (no leading "/") with the content
    // type of that path, or nothing when the interface has no such file.
    std::optional<tirlo::Asset> get(std::string_view path) const override;
};

} // namespace zeradeza_client::assets
