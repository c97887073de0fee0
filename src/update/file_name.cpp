/*
 * Pure string work on file names and URL text, with no state and no disk access. Letters and
 * digits are matched as literal ASCII ranges, so the locale has no influence.
 */
#include "update/file_name.hpp"

#include "support/ascii_case.hpp"

#include <fmt/format.h>

#include <array>

namespace zeradeza_client::update {

bool is_platform_artifact(std::string_view name) {
    const std::string lowered = support::ascii_lower(name);
    // Goes first because a checksum or signature file carries the package's name, so
    // "app-linux-x86_64.tar.gz.sig" would pass the tests below.
    if (lowered.ends_with(".sha256") || lowered.ends_with(".sig")) return false;
    const bool linux = lowered.find("linux") != std::string::npos;
    const bool x86_64 = lowered.find("x86_64") != std::string::npos || lowered.find("amd64") != std::string::npos;
    return linux && x86_64;
}

bool is_plain_file_name(std::string_view name) {
    if (name.empty() || name.front() == '.') return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '_' || c == '+' || c == '-';
        if (!ok) return false;
    }
    return true;
}

std::string percent_encode(std::string_view text) {
    std::string out;
    for (char c : text) {
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out.push_back(c);
        } else {
            // The cast keeps bytes above 0x7F positive where char is signed: 0xE9 becomes "%E9".
            out += fmt::format("%{:02X}", static_cast<unsigned char>(c));
        }
    }
    return out;
}

std::string numbered_file_name(std::string_view name, unsigned n) {
    if (n == 0) return std::string(name);
    static constexpr std::array<std::string_view, 4> compound = {".tar.gz", ".tar.xz", ".tar.bz2", ".tar.zst"};
    std::size_t cut = std::string_view::npos;
    for (std::string_view ext : compound) {
        // The strict size test keeps the stem from being empty. Without this list "app.tar.gz"
        // would become "app.tar (2).gz" instead of "app (2).tar.gz".
        if (name.size() > ext.size() && name.ends_with(ext)) cut = name.size() - ext.size();
    }
    if (cut == std::string_view::npos) {
        const std::size_t dot = name.rfind('.');
        // A dot at the very start is no extension, so ".profile" becomes ".profile (2)".
        cut = (dot == std::string_view::npos || dot == 0) ? name.size() : dot;
    }
    return fmt::format("{} ({}){}", name.substr(0, cut), n, name.substr(cut));
}

} // namespace zeradeza_client::update
