// Which published versions count as newer than the running one.
#include "update/semver.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zeradeza_client::update {
namespace {

// Compares version strings through is_newer_version and takes one apart with parse_semver. The
// comparison answers false when either side cannot be parsed, so a malformed published version
// counts as not newer. The latest version is cleaned up before parsing; parse_semver itself is
// strict.
TEST(IsNewerVersion, AgainstTheRunningVersion) {
    // Blanks and any run of lower-case "v" are dropped from the latest version, but not "V".
    // Numbers compare as numbers, so 0.12.10 beats 0.12.0.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"0.13.0", true},  {"v0.13.0", true},      {"  v0.13.0 \n", true}, {"vv0.13.0", true},       {"V0.13.0", false},
        {"0.13", false},   {"0.13.0.1", false},    {"013.0.0", false},     {"0.013.0", false},       {"", false},
        {"0.12.0", false}, {"0.12.0-rc.1", false}, {"0.12.1-beta", true},  {"0.12.0+build.7", true}, {"0.11.9", false},
        {"1.0.0", true},   {"0.12.10", true},      {"0.12.0-", false},     {"0.12.1-01", false},     {"0.12.1+", false},
    };
    for (const auto& [latest, newer] : cases) {
        SCOPED_TRACE(latest);
        EXPECT_EQ(is_newer_version(latest, "0.12.0"), newer);
    }
}

// Each version ranks strictly above the one before it.
TEST(IsNewerVersion, PrecedenceChain) {
    // Build metadata takes part in the order, which Semantic Versioning itself leaves out: 1.0.0+2
    // ranks below 1.0.0+10.
    const std::vector<std::string> ascending = {
        "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",
        "1.0.0",       "1.0.0+1",       "1.0.0+2",          "1.0.0+10",   "1.0.0+a",      "1.0.0+a.1",     "1.0.1",
        "1.1.0",       "2.0.0",         "10.0.0",
    };
    for (std::size_t i = 1; i < ascending.size(); ++i) {
        SCOPED_TRACE(ascending[i - 1] + " < " + ascending[i]);
        EXPECT_TRUE(is_newer_version(ascending[i], ascending[i - 1]));
        EXPECT_FALSE(is_newer_version(ascending[i - 1], ascending[i]));
    }
}

TEST(IsNewerVersion, OnlyTheLatestLosesItsV) {
    // The running version loses its blanks but not a "v", and then does not parse.
    EXPECT_FALSE(is_newer_version("0.13.0", "v0.12.0"));
    EXPECT_TRUE(is_newer_version("0.13.0", " 0.12.0 "));
    // Twenty nines exceed 64 bits, so this does not parse either.
    EXPECT_FALSE(is_newer_version("99999999999999999999.0.0", "0.12.0"));
}

TEST(ParseSemver, ReadsEveryPart) {
    auto version = parse_semver("1.22.333-rc.1.x-y+b.007");
    ASSERT_TRUE(version) << version.error();
    EXPECT_EQ(version->major, 1u);
    EXPECT_EQ(version->minor, 22u);
    EXPECT_EQ(version->patch, 333u);
    EXPECT_EQ(version->pre, (std::vector<std::string>{"rc", "1", "x-y"}));
    // Build parts may have leading zeros; a numeric pre-release part such as "01" may not.
    EXPECT_EQ(version->build, (std::vector<std::string>{"b", "007"}));
    EXPECT_FALSE(parse_semver(" 1.0.0"));
    EXPECT_FALSE(parse_semver("1.0.0-a..b"));
    EXPECT_FALSE(parse_semver("1.0.0-a_b"));
}

} // namespace
} // namespace zeradeza_client::update
