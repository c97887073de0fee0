// The embedded interface as the scheme handler sees it: which request paths
// hit, what they return and with which content type.
#include "assets/embedded_asset.hpp"
#include "assets/embedded_assets.hpp"

#include <gtest/gtest.h>
#include <tirlo/scheme/assets.hpp>

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::assets {
namespace {

// Checks the embedded interface at three levels: the rows of the generated table,
// EmbeddedAssets::get, which looks a path up and returns content with a MIME type, and
// serve_asset, which turns a request path into a full response. The names of the built script and
// style sheet are not written down here; row_with_suffix finds them by reading the embedded page,
// so the tests keep working when a build names its files differently. Paths such as icon.svg and
// index.html are fixed and are used directly.
std::string text_of(const tirlo::Asset& asset) {
    return {asset.content.begin(), asset.content.end()};
}

// Reads the page straight from the table, not through EmbeddedAssets. A missing page gives an
// empty string, in which row_with_suffix then finds no name and returns null.
std::string page_text() {
    const auto* page = find_embedded_asset(embedded_asset_table(), "index.html");
    return page == nullptr ? std::string() : std::string(page->contents.begin(), page->contents.end());
}

// The script or style sheet under assets/ that the page itself names (the
// entry script, or the style sheet); the build may add chunks the entry
// script loads later.
const EmbeddedAsset* row_with_suffix(std::string_view suffix) {
    const std::string page = page_text();
    for (const auto& row : embedded_asset_table()) {
        // The quotes and the leading ./ are part of the search, so a path counts when the page
        // holds it as a whole quoted reference such as "./assets/x.js". A chunk that the page does
        // not name is passed over even if its suffix fits.
        if (row.path.starts_with("assets/") && row.path.ends_with(suffix) &&
            page.find("\"./" + std::string(row.path) + "\"") != std::string::npos) {
            // Points into the table itself, so callers rely on the rows outliving this call.
            return &row;
        }
    }
    return nullptr;
}

TEST(EmbeddedAssetTable, HoldsTheBuiltInterfaceSortedByPath) {
    const auto rows = embedded_asset_table();
    std::vector<std::string> paths;
    for (const auto& row : rows) {
        paths.emplace_back(row.path);
        // Rows carry a modification time and no creation time.
        EXPECT_TRUE(row.modified.has_value()) << row.path;
        EXPECT_FALSE(row.created.has_value()) << row.path;
    }
    EXPECT_TRUE(std::ranges::is_sorted(paths));
    std::vector<std::string> outside_assets;
    std::ranges::copy_if(paths, std::back_inserter(outside_assets),
                         [](const std::string& path) { return !path.starts_with("assets/"); });
    // copy_if keeps the table's order, so this list must be written in byte order: '.' sorts
    // before 'i', and "icon" before "index". A new file outside assets/ has to be added here.
    EXPECT_EQ(outside_assets, (std::vector<std::string>{".gitkeep", "icon.png", "icon.svg", "index.html"}));
    EXPECT_NE(row_with_suffix(".js"), nullptr);
    EXPECT_NE(row_with_suffix(".css"), nullptr);
}

// Parts of the interface load on first use; each such file is named by the
// page or by another embedded file, so nothing is embedded that no request
// can reach, and every load on demand finds its file.
TEST(EmbeddedAssetTable, EveryBuiltFileIsNamedByThePageOrAnotherFile) {
    const auto rows = embedded_asset_table();
    for (const auto& row : rows) {
        if (!row.path.starts_with("assets/")) continue;
        // Drops the assets/ prefix, because files in that directory may refer to one another by
        // bare name. For assets/x.js the search is for x.js.
        const std::string name(row.path.substr(std::string_view("assets/").size()));
        const bool named = std::ranges::any_of(rows, [&](const EmbeddedAsset& other) {
            // A file that mentions its own name does not count as being reached.
            if (other.path == row.path) return false;
            // Views the bytes as text without copying them; binary files such as the icon are
            // searched in the same way.
            const std::string_view text(reinterpret_cast<const char*>(other.contents.data()), other.contents.size());
            return text.find(name) != std::string_view::npos;
        });
        EXPECT_TRUE(named) << row.path;
    }
}

TEST(EmbeddedAssets, PageReferencesTheEmbeddedBundleAndStyleSheet) {
    const auto page = EmbeddedAssets{}.get("index.html");
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->mime_type, "text/html; charset=utf-8");
    const std::string html = text_of(*page);
    const auto* script = row_with_suffix(".js");
    const auto* style = row_with_suffix(".css");
    ASSERT_NE(script, nullptr);
    ASSERT_NE(style, nullptr);
    // The helper has already found the quoted path somewhere in the page; here it must stand in a
    // src attribute, and for the style sheet in an href attribute.
    EXPECT_NE(html.find(std::string("src=\"./") + std::string(script->path) + "\""), std::string::npos) << html;
    EXPECT_NE(html.find(std::string("href=\"./") + std::string(style->path) + "\""), std::string::npos) << html;
    EXPECT_NE(html.find("<div id=\"app\"></div>"), std::string::npos);
    EXPECT_NE(html.find("<title>ZeradEZA Client</title>"), std::string::npos);
}

TEST(EmbeddedAssets, ServesEachFileWithTheTypeOfItsPath) {
    const EmbeddedAssets assets;
    const std::string script = std::string(row_with_suffix(".js")->path);
    const std::string style = std::string(row_with_suffix(".css")->path);
    struct Case {
        std::string path;
        std::string type;
    };
    // The .gitkeep case covers a path whose type is not recognised: it falls back to
    // application/octet-stream.
    const Case cases[] = {
        {script, "text/javascript; charset=utf-8"},
        {style, "text/css; charset=utf-8"},
        {"icon.svg", "image/svg+xml"},
        {"icon.png", "image/png"},
        {".gitkeep", "application/octet-stream"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto asset = assets.get(c.path);
        ASSERT_TRUE(asset.has_value());
        EXPECT_EQ(asset->mime_type, c.type);
        const auto* row = find_embedded_asset(embedded_asset_table(), c.path);
        ASSERT_NE(row, nullptr);
        // Compares with the row's bytes, so the content has to come through unchanged, the binary
        // PNG included.
        EXPECT_TRUE(std::ranges::equal(asset->content, row->contents));
    }
    // An empty file is still a hit: get() returns an asset with no content, not nothing.
    EXPECT_TRUE(assets.get(".gitkeep")->content.empty());
}

TEST(EmbeddedAssets, BackslashesCountAsSlashes) {
    std::string script(row_with_suffix(".js")->path);
    const auto direct = EmbeddedAssets{}.get(script);
    // Turns assets/x.js into assets\x.js; the lookup must treat both as the same path.
    std::ranges::replace(script, '/', '\\');
    const auto written_with_backslash = EmbeddedAssets{}.get(script);
    ASSERT_TRUE(written_with_backslash.has_value());
    ASSERT_TRUE(direct.has_value());
    EXPECT_EQ(written_with_backslash->content, direct->content);
    EXPECT_EQ(written_with_backslash->mime_type, "text/javascript; charset=utf-8");
}

TEST(EmbeddedAssets, MissesEverythingElse) {
    const std::string script(row_with_suffix(".js")->path);
    // Lookup takes whole paths exactly: case counts, a leading slash or ./ is not removed, a query
    // is not cut off, and a directory or a prefix is no match. substr(7) drops "assets/", so that
    // entry becomes assets//x.js with a doubled slash. The last entry sorts after the table's rows
    // and covers a search that runs past the end.
    const std::string misses[] = {
        "Index.html",
        "./index.html",
        "/index.html",
        "index.htm",
        "assets/",
        "assets",
        "icon",
        "icon.svg.bak",
        "",
        "index.html?x=1",
        "assets//" + script.substr(7),
        "../index.html",
        "zzzz-longer-than-every-row-of-the-table.html",
    };
    for (const auto& path : misses) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(EmbeddedAssets{}.get(path).has_value());
    }
}

TEST(EmbeddedAssets, EveryAnswerIsAFreshCopy) {
    const EmbeddedAssets assets;
    auto first = assets.get("icon.svg");
    ASSERT_TRUE(first.has_value() && !first->content.empty());
    // XOR with 0xff flips all bits of the first byte, so it is certain to change. If both answers
    // shared storage, the second would carry the change too and compare equal.
    first->content[0] ^= 0xff;
    const auto second = assets.get("icon.svg");
    EXPECT_NE(first->content, second->content);
}

TEST(EmbeddedAssets, AnswersTheSchemeHandlersAssetRequests) {
    const EmbeddedAssets assets;
    const auto page = assets.get("index.html");
    ASSERT_TRUE(page.has_value());
    std::string script(row_with_suffix(".js")->path);
    std::ranges::replace(script, '/', '\\');
    struct Case {
        std::string path;
        int status;
        std::string type;
        bool csp;
    };
    // The handler adds rules of its own on top of get(): one leading slash is dropped, and an
    // empty rest means index.html, though get("") itself misses. What remains must match exactly,
    // so /./index.html is a 404. The content security policy is expected on the page alone, not on
    // scripts, other files or the 404 answer.
    const Case cases[] = {
        {"", 200, "text/html; charset=utf-8", true},
        {"/", 200, "text/html; charset=utf-8", true},
        {"/index.html", 200, "text/html; charset=utf-8", true},
        {"/" + script, 200, "text/javascript; charset=utf-8", false},
        {"/.gitkeep", 200, "application/octet-stream", false},
        {"/Index.html", 404, "text/plain; charset=utf-8", false},
        {"/./index.html", 404, "text/plain; charset=utf-8", false},
        {"/icon", 404, "text/plain; charset=utf-8", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto response = tirlo::scheme::serve_asset(&assets, c.path);
        EXPECT_EQ(response.status, c.status);
        // header() gives a null pointer for an absent header, so this comes before the
        // dereference.
        ASSERT_NE(response.header("content-type"), nullptr);
        EXPECT_EQ(*response.header("content-type"), c.type);
        EXPECT_EQ(response.header("content-security-policy") != nullptr, c.csp);
        if (c.status == 404) {
            EXPECT_EQ(std::string(response.body.begin(), response.body.end()), "not found");
        }
    }
    // The root path must return the page's own bytes, with nothing added to the body.
    EXPECT_EQ(tirlo::scheme::serve_asset(&assets, "/").body, page->content);
    // An empty body with status 200 keeps an empty file apart from a missing one, which answers
    // "not found".
    EXPECT_TRUE(tirlo::scheme::serve_asset(&assets, "/.gitkeep").body.empty());
}

} // namespace
} // namespace zeradeza_client::assets
