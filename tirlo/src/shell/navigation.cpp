// The base-URL rule and the navigation policy.
#include "tirlo/shell/navigation.hpp"

#include <glib.h>

#include <cstdlib>
#include <optional>

namespace tirlo::shell {

namespace {
// Picks the base URL, joins page paths onto it and decides which navigations may proceed. A
// development variable holding non-empty UTF-8 replaces the built-in base. Under a tirlo base just
// tirlo URLs pass; another base also admits URLs that share its scheme, host and port.
constexpr std::string_view DEFAULT_BASE = "tirlo://localhost";

struct Origin {
    std::string scheme;
    std::string host;
    int port;
    friend bool operator==(const Origin&, const Origin&) = default;
};

// Folds ASCII letters regardless of locale. Null, as for a URL without a host, gives an empty
// string.
std::string lower(const char* text) {
    if (text == nullptr) return {};
    char* folded = g_ascii_strdown(text, -1);
    std::string out = folded;
    g_free(folded);
    return out;
}

std::optional<Origin> origin_of(std::string_view url) {
    std::string text(url);
    GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (uri == nullptr) return std::nullopt;
    Origin origin;
    origin.scheme = lower(g_uri_get_scheme(uri));
    origin.host = lower(g_uri_get_host(uri));
    origin.port = g_uri_get_port(uri);
    // Fills in the default port, so an https URL that spells out 443 equals one that omits it.
    // Other schemes keep -1.
    if (origin.port < 0) origin.port = origin.scheme == "https" ? 443 : origin.scheme == "http" ? 80 : -1;
    g_uri_unref(uri);
    // "about:blank" has no host, hence no origin, and matches no base.
    if (origin.host.empty()) return std::nullopt;
    return origin;
}
} // namespace

std::string base_url() {
    const char* dev = std::getenv("TIRLO_DEV_URL");
    if (dev == nullptr || *dev == '\0' || !g_utf8_validate(dev, -1, nullptr)) return std::string(DEFAULT_BASE);
    return dev;
}

std::string page_url(std::string_view base, std::string_view path) {
    while (!base.empty() && base.back() == '/')
        base.remove_suffix(1);
    while (!path.empty() && path.front() == '/')
        path.remove_prefix(1);
    return std::string(base) + "/" + std::string(path);
}

bool allow_navigation(std::string_view url, std::string_view base) {
    if (url.starts_with("tirlo://")) return true;
    if (base.starts_with("tirlo://")) return false;
    // A raw prefix test would let "http://localhost:5173.evil.example" in.
    auto target = origin_of(url);
    auto allowed = origin_of(base);
    return target && allowed && *target == *allowed;
}

} // namespace tirlo::shell
