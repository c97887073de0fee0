// Extension table of the asset answers; anything not listed is served as
// opaque bytes.
#include "assets/content_type.hpp"

#include <array>
#include <utility>

namespace zeradeza_client::assets {

std::string_view content_type_for(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> TYPES{{
        {"js", "text/javascript; charset=utf-8"},
        {"mjs", "text/javascript; charset=utf-8"},
        {"css", "text/css; charset=utf-8"},
        {"html", "text/html; charset=utf-8"},
        {"json", "application/json"},
        {"wasm", "application/wasm"},
        {"svg", "image/svg+xml"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"ico", "image/x-icon"},
        {"woff", "font/woff"},
        {"woff2", "font/woff2"},
        {"ttf", "font/ttf"},
    }};
    // A path without any "." is taken whole as its extension.
    const auto dot = path.rfind('.');
    const std::string_view extension = dot == std::string_view::npos ? path : path.substr(dot + 1);
    for (const auto& [ext, type] : TYPES) {
        if (ext == extension) {
            return type;
        }
    }
    return "application/octet-stream";
}

} // namespace zeradeza_client::assets
