/*
 * Reads version texts into SemVer values, ranks them and answers whether one text is newer than
 * another. The parser cuts off the build metadata, then the pre-release, and splits what remains
 * at its dots; numbers and identifiers each have a reader that refuses malformed parts with a
 * message. Ranking goes through the three numbers, then the pre-release and last the build
 * metadata, stopping at the first difference.
 */
#include "update/semver.hpp"

#include "support/unicode_text.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace zeradeza_client::update {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Empty text does not count as digits, so callers may look at the first character after a true
// answer.
bool all_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), is_digit);
}

// `what` names the part in the messages. A lone "0" is accepted, while "01" is refused for its
// leading zero.
[[nodiscard]] std::expected<std::uint64_t, std::string> read_number(std::string_view text, std::string_view what) {
    if (text.empty()) return std::unexpected(fmt::format("empty {} version number", what));
    if (!all_digits(text)) return std::unexpected(fmt::format("unexpected character in {} version number", what));
    if (text.size() > 1 && text.front() == '0')
        return std::unexpected(fmt::format("invalid leading zero in {} version number", what));
    std::uint64_t value = 0;
    for (char c : text) {
        const auto d = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, since unsigned overflow would wrap silently. With value
        // 1844674407370955161 the digit 5 still fits and gives UINT64_MAX, but for 6 the bound
        // drops to 1844674407370955160 and the number is refused.
        if (value > (UINT64_MAX - d) / 10)
            return std::unexpected(fmt::format("value of {} version number exceeds u64::MAX", what));
        value = value * 10 + d;
    }
    return value;
}

[[nodiscard]] std::expected<std::vector<std::string>, std::string> read_identifiers(std::string_view text, bool pre) {
    std::vector<std::string> out;
    const std::string_view what = pre ? "pre-release" : "build metadata";
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = text.find('.', start);
        const std::string_view id = text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
        // Catches empty text, a doubled dot and a trailing dot: in "alpha." the second round
        // starts at the end of the text and finds an empty identifier.
        if (id.empty()) return std::unexpected(fmt::format("empty identifier segment in {}", what));
        for (char c : id) {
            const bool ok = is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
            if (!ok) return std::unexpected(fmt::format("unexpected character in {}", what));
        }
        // Only purely numeric pre-release identifiers are held to this: "01" is refused, "0" and
        // "01a" pass, and build metadata may hold "01".
        if (pre && id.size() > 1 && id.front() == '0' && all_digits(id))
            return std::unexpected("invalid leading zero in pre-release identifier");
        out.emplace_back(id);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return out;
}

// Numeric identifiers rank below alphanumeric ones and compare by value
// (as digit strings without leading zeros, so length first); the others in
// ASCII order. Build metadata may carry leading zeros, which are then
// compared as written after the value.
std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
    const bool a_num = all_digits(a);
    const bool b_num = all_digits(b);
    if (a_num && b_num) {
        // For an identifier of zeros only, find_first_not_of gives npos, which min turns into the
        // size, so the value becomes an empty view and ranks below every other number.
        const std::string_view a_value = std::string_view(a).substr(std::min(a.find_first_not_of('0'), a.size()));
        const std::string_view b_value = std::string_view(b).substr(std::min(b.find_first_not_of('0'), b.size()));
        // With zeros stripped, the longer number is the larger: "10" beats "9" although it sorts
        // before it as text. "007" and "7" tie on value, and the written length then puts "007"
        // higher.
        if (auto c = a_value.size() <=> b_value.size(); c != 0) return c;
        if (auto c = a_value <=> b_value; c != 0) return c;
        return a.size() <=> b.size();
    }
    if (a_num != b_num) return a_num ? std::strong_ordering::less : std::strong_ordering::greater;
    return a <=> b;
}

// The first differing pair decides; if one list is a prefix of the other, the shorter ranks lower,
// so alpha comes before alpha.1.
std::strong_ordering compare_lists(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    const std::size_t shared = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < shared; ++i) {
        if (auto c = compare_identifier(a[i], b[i]); c != 0) return c;
    }
    return a.size() <=> b.size();
}

} // namespace

std::expected<SemVer, std::string> parse_semver(std::string_view text) {
    if (text.empty()) return std::unexpected("empty string, expected a semver version");
    SemVer version;
    std::string_view core = text;
    std::string_view pre;
    std::string_view build;
    // The flags tell an absent part from an empty one: "1.0.0-" sets has_pre with empty text,
    // which read_identifiers then refuses.
    bool has_pre = false;
    bool has_build = false;
    // The plus must be cut off before looking for a dash, because build metadata may contain
    // dashes: "1.0.0+a-b" has no pre-release.
    if (const std::size_t plus = core.find('+'); plus != std::string_view::npos) {
        build = core.substr(plus + 1);
        core = core.substr(0, plus);
        has_build = true;
    }
    // Only the first dash separates, so "1.0.0-x-y" has the pre-release "x-y".
    if (const std::size_t dash = core.find('-'); dash != std::string_view::npos) {
        pre = core.substr(dash + 1);
        core = core.substr(0, dash);
        has_pre = true;
    }
    const std::size_t first = core.find('.');
    if (first == std::string_view::npos) {
        // Still read so that a malformed number is reported ahead of the missing minor part.
        auto major = read_number(core, "major");
        if (!major) return std::unexpected(major.error());
        return std::unexpected("unexpected end of input while parsing minor version number");
    }
    const std::size_t second = core.find('.', first + 1);
    if (second == std::string_view::npos) {
        auto minor = read_number(core.substr(first + 1), "minor");
        // "1.x" reports the bad minor number, whereas "1." and "1.2" both get the end of input
        // message.
        if (!minor && core.size() > first + 1) return std::unexpected(minor.error());
        return std::unexpected("unexpected end of input while parsing patch version number");
    }
    auto major = read_number(core.substr(0, first), "major");
    if (!major) return std::unexpected(major.error());
    auto minor = read_number(core.substr(first + 1, second - first - 1), "minor");
    if (!minor) return std::unexpected(minor.error());
    auto patch = read_number(core.substr(second + 1), "patch");
    if (!patch) return std::unexpected(patch.error());
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    if (has_pre) {
        auto ids = read_identifiers(pre, true);
        if (!ids) return std::unexpected(ids.error());
        version.pre = std::move(*ids);
    }
    if (has_build) {
        auto ids = read_identifiers(build, false);
        if (!ids) return std::unexpected(ids.error());
        version.build = std::move(*ids);
    }
    return version;
}

std::strong_ordering compare(const SemVer& a, const SemVer& b) {
    if (auto c = a.major <=> b.major; c != 0) return c;
    if (auto c = a.minor <=> b.minor; c != 0) return c;
    if (auto c = a.patch <=> b.patch; c != 0) return c;
    // A release ranks above its pre-releases.
    if (a.pre.empty() != b.pre.empty())
        return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    if (auto c = compare_lists(a.pre, b.pre); c != 0) return c;
    // An empty list ranks below a filled one, so 1.0.0 comes before 1.0.0+1.
    return compare_lists(a.build, b.build);
}

bool is_newer_version(std::string_view latest, std::string_view current) {
    latest = support::trim_white_space(latest);
    // Runs after trimming, as a "v" behind white space would otherwise stay and make the parse
    // fail.
    while (latest.starts_with('v'))
        latest.remove_prefix(1);
    current = support::trim_white_space(current);
    auto a = parse_semver(latest);
    auto b = parse_semver(current);
    if (!a || !b) return false;
    return compare(*a, *b) == std::strong_ordering::greater;
}

} // namespace zeradeza_client::update
