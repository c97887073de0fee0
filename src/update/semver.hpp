// Semantic Versioning 2.0.0: reading a version text and ranking two versions.
#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::update {

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    // Dot-separated identifiers after "-" and after "+"; empty when absent.
    std::vector<std::string> pre;
    std::vector<std::string> build;
};

// Reads MAJOR.MINOR.PATCH[-PRE][+BUILD] exactly: no white space, no "v", no
// leading zeros in numbers. The error says what is wrong.
[[nodiscard]] std::expected<SemVer, std::string> parse_semver(std::string_view text);

// Precedence of Semantic Versioning, then build metadata as a tie-break (a
// version without it ranks below the same version with it), so that two
// different texts never rank equal.
std::strong_ordering compare(const SemVer& a, const SemVer& b);

// True when `latest` (trimmed, leading lower-case "v"s removed) is a newer
// version than `current` (trimmed); false when either does not read.
bool is_newer_version(std::string_view latest, std::string_view current);

} // namespace zeradeza_client::update
