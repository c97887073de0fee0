// Where the web interface's files come from: the scheme handler asks the
// source for every path that is neither a command nor the event long-poll.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tirlo {

struct Asset {
    std::vector<std::uint8_t> content;
    // A valid header value, for example "text/html; charset=utf-8".
    std::string mime_type;
};

class AssetSource {
public:
    virtual ~AssetSource() = default;

    // The asset named `path` (no leading "/", for example "index.html"), or nothing.
    // Called from the runtime's worker threads, possibly at once.
    virtual std::optional<Asset> get(std::string_view path) const = 0;
};

} // namespace tirlo
