// Asset answers, the MIME table and the built-in start page.
#include "tirlo/scheme/assets.hpp"

#include <array>
#include <utility>

namespace tirlo::scheme {

namespace {
// Answers asset paths with a body, a content type and, for HTML, a content security policy.
// serve_asset turns the path into a name, asks the asset source if there is one, then falls back
// to the built-in page for index.html and to a 404 for other names. It uses the content type the
// asset brings along; this table serves mime_for_path alone.
constexpr std::array<std::pair<std::string_view, std::string_view>, 16> MIME_TABLE{{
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

constexpr std::string_view HTML_TYPE = "text/html; charset=utf-8";

// The policy forbids inline script, so this page can only say that the
// program embeds no interface.
constexpr std::string_view FALLBACK_PAGE = R"(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Tirlo</title>
<style>body{font-family:sans-serif;margin:3em;color:#333}code{background:#eee;padding:0 .3em}</style>
</head>
<body>
<h1>Tirlo</h1>
<p>This application embeds no web interface. Commands answer at <code>/__cmd/&lt;name&gt;</code>
and events at <code>/__events</code>.</p>
</body>
</html>
)";
} // namespace

// Compares what follows the last dot with the table, exactly and in lower case: "app.min.js" is
// looked up as "js". Unknown extensions get the generic binary type.
std::string_view mime_for_path(std::string_view path) {
    auto dot = path.rfind('.');
    auto extension = dot == std::string_view::npos ? path : path.substr(dot + 1);
    for (const auto& [known, mime] : MIME_TABLE) {
        if (known == extension) return mime;
    }
    return "application/octet-stream";
}

std::string_view fallback_page() {
    return FALLBACK_PAGE;
}

Response serve_asset(const AssetSource* assets, std::string_view path) {
    // "//css/app.css" becomes "css/app.css", while "/" and an empty path hold no other character
    // and become "index.html".
    auto first = path.find_first_not_of('/');
    std::string_view name = first == std::string_view::npos ? "index.html" : path.substr(first);

    Response response;
    if (assets != nullptr) {
        if (auto asset = assets->get(name)) {
            response.set_header("content-type", asset->mime_type);
            // A prefix test, so a type with a charset parameter gets the policy as well.
            if (asset->mime_type.starts_with("text/html")) {
                response.set_header("content-security-policy", std::string(CONTENT_SECURITY_POLICY));
            }
            response.body = std::move(asset->content);
            return response;
        }
    }
    // Reached when the source is null or lacks the name, so an embedded index.html takes
    // precedence over the built-in page.
    if (name == "index.html") {
        response.set_header("content-type", std::string(HTML_TYPE));
        response.set_header("content-security-policy", std::string(CONTENT_SECURITY_POLICY));
        response.body.assign(FALLBACK_PAGE.begin(), FALLBACK_PAGE.end());
        return response;
    }
    response.status = 404;
    response.set_header("content-type", "text/plain; charset=utf-8");
    constexpr std::string_view NOT_FOUND = "not found";
    response.body.assign(NOT_FOUND.begin(), NOT_FOUND.end());
    return response;
}

} // namespace tirlo::scheme
