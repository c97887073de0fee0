// Asset answers of the custom scheme: every path that is neither a command nor
// the event long-poll is served from the program's `AssetSource`.
#pragma once

#include "tirlo/asset_source.hpp"
#include "tirlo/scheme/http.hpp"

#include <string_view>

namespace tirlo::scheme {

// The content security policy every HTML answer carries.
inline constexpr std::string_view CONTENT_SECURITY_POLICY =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
    "font-src 'self' data:; connect-src 'self'; object-src 'none'; base-uri 'none'; form-action 'none'; "
    "frame-ancestors 'none'";

// The MIME type for a file name by its extension (the text after the last
// "."; a name without "." is its own extension). Exact, case-sensitive.
std::string_view mime_for_path(std::string_view path);

// The answer for `path` (already cut at "?"): the asset with its MIME type,
// the built-in page for "index.html" when the source has none, else 404.
Response serve_asset(const AssetSource* assets, std::string_view path);

// The page served when no source provides "index.html".
std::string_view fallback_page();

} // namespace tirlo::scheme
