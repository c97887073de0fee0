// The update check against a loopback update server speaking plain HTTP.
#include "update/update_check.hpp"
#include "zc_test/async_run.hpp"
#include "zc_test/loopback_http.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zeradeza_client::update {
namespace {

// Runs check_for_update against a local server and examines the outcome it reports. Each test
// registers a response under this path, builds an UpdateSource from the server's address and a
// key, and runs the check to its end. A successful outcome has two parts: the summary in `check`,
// and `file`, the chosen manifest entry if there is one. Failures come back as text whose
// beginning tells a server that cannot be reached from a manifest that cannot be read.
constexpr const char* CHECKED_MANIFEST_PATH = "/downloads/sql-client/manifest.json";

class UpdateCheckTest : public ::testing::Test {
protected:
    // The address is taken from the running server on each call, and a test passes its own key
    // only when the key is what it examines.
    UpdateSource source(std::string key = "Mnd3o0w751BOeJIY4dX3ARzwmnIYcFMYPa0fPIN3exk=") const {
        return {m_server.base_url(), std::move(key)};
    }

    // Waits for the asynchronous check to finish, so tests can treat it as an ordinary call.
    std::expected<CheckOutcome, std::string> check(const UpdateSource& from) {
        return zc_test::run_async(check_for_update(from));
    }

    zc_test::LoopbackHttp m_server;
};

TEST_F(UpdateCheckTest, ChoosesTheFirstPlatformFileAndReportsIt) {
    // The first entry fits the platform words but is a checksum, so it is passed over. The other
    // two both fit, and manifest order decides between them.
    m_server.set(CHECKED_MANIFEST_PATH, {200,
                                         R"({"version": "0.13.0", "notes": "x", "files": [
        {"name": "app-0.13.0-linux-x86_64.tar.gz.sha256", "size": 64, "sha256": "aa"},
        {"name": "app-0.13.0+b.1-linux-x86_64.tar.gz", "size": 1234, "sha256": "bb", "signature": "c2ln"},
        {"name": "app-0.13.0-Linux-AMD64.tar.gz", "size": 99, "sha256": "cc"}]})",
                                         {}});
    auto outcome = check(source());
    ASSERT_TRUE(outcome) << outcome.error();
    const UpdateCheck& got = outcome->check;
    EXPECT_EQ(got.current, "0.12.0");
    EXPECT_EQ(got.latest, "0.13.0");
    EXPECT_TRUE(got.available);
    EXPECT_EQ(got.filename, "app-0.13.0+b.1-linux-x86_64.tar.gz");
    // The URL is the manifest's folder plus the percent-encoded name, so "+" becomes "%2B" here
    // while `filename` keeps it.
    EXPECT_EQ(got.url, m_server.base_url() + "/downloads/sql-client/app-0.13.0%2Bb.1-linux-x86_64.tar.gz");
    EXPECT_EQ(got.size, 1234u);
    EXPECT_EQ(got.sha256, "bb");
    EXPECT_TRUE(got.is_signed);
    ASSERT_TRUE(outcome->file);
    EXPECT_EQ(outcome->file->signature, "c2ln");
    // One request in total: the check reads the manifest and does not fetch the package.
    EXPECT_EQ(m_server.requests(), std::vector<std::string>{CHECKED_MANIFEST_PATH});
}

TEST_F(UpdateCheckTest, AvailableNeedsANewerVersionAndAPlatformFile) {
    struct Case {
        const char* manifest;
        bool available;
        bool file;
    };
    // The two conditions are independent. A fitting file is reported even when the version is not
    // newer, as with 0.12.0 or the unparsable "V0.13.0", and a newer version without a fitting
    // file is not available.
    const std::vector<Case> cases = {
        {R"({"version":" v0.13.0 ","files":[{"name":"a-linux-amd64"}]})", true, true},
        {R"({"version":"0.12.0","files":[{"name":"a-linux-amd64"}]})", false, true},
        {R"({"version":"V0.13.0","files":[{"name":"a-linux-amd64"}]})", false, true},
        {R"({"version":"0.13.0","files":[{"name":"a-linux-arm64"}]})", false, false},
        {R"({"version":"0.13.0"})", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.manifest);
        m_server.set(CHECKED_MANIFEST_PATH, {200, c.manifest, {}});
        auto outcome = check(source());
        ASSERT_TRUE(outcome) << outcome.error();
        EXPECT_EQ(outcome->check.available, c.available);
        EXPECT_EQ(outcome->file.has_value(), c.file);
        // The four file fields come and go together.
        EXPECT_EQ(outcome->check.filename.has_value(), c.file);
        EXPECT_EQ(outcome->check.url.has_value(), c.file);
        EXPECT_EQ(outcome->check.size.has_value(), c.file);
        EXPECT_EQ(outcome->check.sha256.has_value(), c.file);
    }
    m_server.set(CHECKED_MANIFEST_PATH, {200, R"({"version":" v0.13.0 ","files":[{"name":"a-linux-amd64"}]})", {}});
    auto defaults = check(source());
    ASSERT_TRUE(defaults);
    // The published text is shown as written, although the comparison ignored its blanks and "v".
    EXPECT_EQ(defaults->check.latest, " v0.13.0 ");
    // Size and digest are present with default values here, which differs from being absent when
    // no file was chosen.
    EXPECT_EQ(defaults->check.size, 0u);
    EXPECT_EQ(defaults->check.sha256, "");
}

TEST_F(UpdateCheckTest, SignedFollowsTheKeyNotTheFile) {
    m_server.set(CHECKED_MANIFEST_PATH, {200, R"({"version":"0.13.0","files":[{"name":"a-linux-amd64"}]})", {}});
    // The entry has no signature, yet a configured key alone makes the update count as signed. A
    // key of nothing but blanks counts as no key.
    for (const auto& [key, is_signed] : std::vector<std::pair<std::string, bool>>{
             {"Mnd3o0w751BOeJIY4dX3ARzwmnIYcFMYPa0fPIN3exk=", true}, {"", false}, {" \n\t", false}}) {
        SCOPED_TRACE(key);
        auto outcome = check(source(key));
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->check.is_signed, is_signed);
    }
}

TEST_F(UpdateCheckTest, FailuresOfTheServerAndTheManifest) {
    m_server.set(CHECKED_MANIFEST_PATH, {404, "not here", {}});
    auto missing = check(source());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "update server returned HTTP 404");

    // The reader's own message, position included, follows the prefix.
    m_server.set(CHECKED_MANIFEST_PATH, {200, "{}", {}});
    auto empty = check(source());
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error(), "invalid update manifest: json: missing field `version` at line 1 column 2");

    m_server.set(CHECKED_MANIFEST_PATH, {200, std::string(10 * 1024 * 1024 + 1, ' '), {}});
    auto huge = check(source());
    ASSERT_FALSE(huge);
    EXPECT_TRUE(huge.error().starts_with("invalid update manifest: ")) << huge.error();

    // Exactly 10 MiB is still read.
    std::string padded = R"({"version":"0.13.0"})";
    // The padding goes after the closing brace, where JSON allows blanks, so the document stays
    // valid at 10,485,760 bytes.
    padded.resize(10 * 1024 * 1024, ' ');
    m_server.set(CHECKED_MANIFEST_PATH, {200, padded, {}});
    EXPECT_TRUE(check(source()));

    // Nothing listens on this port, so the connection itself fails and no HTTP status exists to
    // report.
    const UpdateSource nobody{"http://127.0.0.1:" + std::to_string(zc_test::closed_loopback_port()), ""};
    auto unreachable = check(nobody);
    ASSERT_FALSE(unreachable);
    EXPECT_TRUE(unreachable.error().starts_with("could not reach the update server: ")) << unreachable.error();
}

TEST_F(UpdateCheckTest, RedirectsAreFollowed) {
    // The target is a path without a host and has to be resolved against the server that sent it.
    m_server.set(CHECKED_MANIFEST_PATH, {302, "", {"Location: /elsewhere/manifest.json"}});
    m_server.set("/elsewhere/manifest.json", {200, R"({"version":"0.13.0"})", {}});
    auto outcome = check(source());
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(outcome->check.latest, "0.13.0");
}

} // namespace
} // namespace zeradeza_client::update
