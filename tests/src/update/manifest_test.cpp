// The manifest reader and the file-name tests a manifest's entries go
// through.
#include "update/file_name.hpp"
#include "update/manifest.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zeradeza_client::update {
namespace {

// Passes fixed strings to the manifest reader and the file-name helpers and compares what comes
// back exactly. Three of the tests walk a table of inputs, with SCOPED_TRACE naming the row that
// failed. The reader is tested for both outcomes: a refusal whose text carries line and column,
// and a manifest whose absent optional members hold defaults. The tests share no state and touch
// no files, so their order does not matter.
TEST(ReadManifest, BrokenDocumentsAreRefusedWithTheFaultAndItsPosition) {
    struct Case {
        std::string text;
        std::string error;
    };
    // Columns count from 1, and a wrong or repeated member is reported where its value starts: in
    // the duplicate `version` case the second value's opening quote is column 30. Empty input has
    // no character to point at and gives column 0. In the recursion case the brackets start at
    // column 28, so column 157 is the 130th of a million: the reader gives up early instead of
    // descending through them.
    const std::vector<Case> cases = {
        {"{}", "json: missing field `version` at line 1 column 2"},
        {R"({"version":"1.0.0","files":[{"size":1}]})", "json: missing field `name` at line 1 column 39"},
        {R"({"version":"1.0.0","version":"1.0.1"})", "json: duplicate field `version` at line 1 column 30"},
        {R"({"version":"1.0.0","files":[{"name":"a","name":"b"}]})",
         "json: duplicate field `name` at line 1 column 48"},
        {R"({"version":"1.0.0","files":[{"name":"a","sha256":null}]})",
         "json: invalid type: null, expected a string at line 1 column 50"},
        {R"({"version":1})", "json: invalid type: number, expected a string at line 1 column 12"},
        {R"({"version":"1.0.0","files":{}})", "json: invalid type: map, expected a sequence at line 1 column 28"},
        {R"({"version":"1.0.0","files":[5]})",
         "json: invalid type: number, expected struct FileEntry at line 1 column 29"},
        {R"(["1.0.0",[]])", "json: invalid type: sequence, expected struct Manifest at line 1 column 1"},
        {R"({"version":"1.0.0","files":[{"name":"a","size":-1}]})",
         "json: invalid value: integer `-1`, expected u64 at line 1 column 48"},
        {R"({"version":"1.0.0","files":[{"name":"a","size":1.5}]})",
         "json: invalid type: floating point `1.5`, expected u64 at line 1 column 48"},
        {"{\"version\":\"1.0.0\"} x", "json: trailing characters at line 1 column 21"},
        {"{\"version\":\"1.0.0\"", "json: expected `,` or `}` at line 1 column 18"},
        {"", "json: expected value at line 1 column 0"},
        {"{\n  \"files\": []\n}", "json: missing field `version` at line 3 column 1"},
        {R"({"version":"1.0.0","files":[{"name":"a","size":123456789012345678901234567890}]})",
         "json: number `123456789012345678901234567890` is too large for u64 at line 1 column 48"},
        {R"({"version":"1.0.0","files":[{"name":"a","size":1e999}]})",
         "json: invalid type: floating point `1e999`, expected u64 at line 1 column 48"},
        {R"({"version":"1.0.0","notes":)" + std::string(1'000'000, '['),
         "json: recursion limit exceeded at line 1 column 157"},
        {R"({"version":"1.0.0","files":[{"name":"a","size":1}])", "json: expected `,` or `}` at line 1 column 50"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto manifest = read_manifest(c.text);
        // Fatal, because the next line needs an error to read; a wrong text below only marks the
        // row, and the loop goes on.
        ASSERT_FALSE(manifest);
        EXPECT_EQ(manifest.error(), c.error);
    }
}

TEST(ReadManifest, ReadsMembersInAnyOrderSkipsOthersAndDefaultsTheOptionalOnes) {
    const std::string text = R"( {
        "notes": {"nested": [1, 2, {"x": null}], "y": "z"},
        "files": [
            {"sha256": "ab", "name": "one", "size": 18446744073709551615, "signature": "c2ln", "extra": true},
            {"name": "two\u00e9"}
        ],
        "version": " v0.13.0 "
    } )";
    auto manifest = read_manifest(text);
    ASSERT_TRUE(manifest) << manifest.error();
    // The version keeps its blanks and its "v"; cleaning it up is left to the version comparison.
    EXPECT_EQ(manifest->version, " v0.13.0 ");
    ASSERT_EQ(manifest->files.size(), 2u);
    // The size is the largest unsigned 64-bit number, which a detour through floating point would
    // round. The unknown member `extra` leaves no mark.
    EXPECT_EQ(manifest->files[0], (FileEntry{"one", UINT64_MAX, "ab", "c2ln"}));
    EXPECT_EQ(manifest->files[1], (FileEntry{"two\xc3\xa9", 0, "", ""}));

    // Only `version` is required at the top level; without `files` the list is empty.
    auto bare = read_manifest(R"({"version":"1.0.0"})");
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->files.empty());
}

TEST(PlatformArtifact, NameMustSayLinuxAndX86_64OrAmd64AndNotBeAChecksumOrSignature) {
    // Letter case is ignored, both for the platform words and for the ending: ".SIG" is refused
    // like ".sig" would be. A name with the right architecture but no "linux" does not fit.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"app-0.13.0-linux-x86_64.tar.gz", true},
        {"APP-LINUX-X86_64.TAR.GZ", true},
        {"app-amd64-linux", true},
        {"app-0.13.0-Linux-AMD64.tar.gz", true},
        {"app-linux-x86_64.tar.gz.SIG", false},
        {"app-0.13.0-linux-x86_64.tar.gz.sha256", false},
        {"app-linux-arm64.tar.gz", false},
        {"app-windows-x86_64.zip", false},
        {"app-x86_64.tar.gz", false},
        {"", false},
    };
    for (const auto& [name, fits] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(is_platform_artifact(name), fits);
    }
}

TEST(PlainFileName, OnlyLettersDigitsAndDotUnderscorePlusMinusNotLeadingDot) {
    // Letters means ASCII letters, so the UTF-8 bytes of an accented one are refused. So is "%",
    // which keeps an encoded slash out, and a newline at the very end, so the whole name has to
    // match.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"app-0.13.0+build.7_linux-x86_64.tar.gz", true},
        {"a", true},
        {"", false},
        {".hidden-linux-x86_64", false},
        {"..", false},
        {"../app-linux-x86_64", false},
        {"dir/app-linux-x86_64", false},
        {"app linux x86_64", false},
        {"app%2Flinux-x86_64", false},
        {"app-linux-x86_64\n", false},
        {"app-l\xc3\xafnux-x86_64", false},
    };
    for (const auto& [name, plain] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(is_plain_file_name(name), plain);
    }
}

TEST(FileNames, PercentEncodingAndNumberedAlternatives) {
    // "+" is encoded although it is allowed in a plain file name, while "-", ".", "_" and "~"
    // stay. Other text is encoded byte by byte in upper-case hex, so one two-byte letter becomes
    // "%C3%A9".
    EXPECT_EQ(percent_encode("app-1.0+b.7_x~y"), "app-1.0%2Bb.7_x~y");
    EXPECT_EQ(percent_encode("a b/\xc3\xa9"), "a%20b%2F%C3%A9");

    // Zero means the name itself. Higher numbers go before the extension, with ".tar.gz" kept
    // whole and the dots of a version not taken for one; without an extension the number goes
    // last.
    EXPECT_EQ(numbered_file_name("app-linux-x86_64.tar.gz", 0), "app-linux-x86_64.tar.gz");
    EXPECT_EQ(numbered_file_name("app-0.13.0-linux-x86_64.tar.gz", 2), "app-0.13.0-linux-x86_64 (2).tar.gz");
    EXPECT_EQ(numbered_file_name("app-linux-x86_64.deb", 1), "app-linux-x86_64 (1).deb");
    EXPECT_EQ(numbered_file_name("app-linux-x86_64", 3), "app-linux-x86_64 (3)");
}

} // namespace
} // namespace zeradeza_client::update
