// Downloading and proving packages from a loopback update server: good,
// tampered, unsigned and unchecked packages, and where the bytes land.
#include "update/download.hpp"
#include "update/downloaded_files.hpp"
#include "update_tools.hpp"
#include "zc_test/async_run.hpp"
#include "zc_test/loopback_http.hpp"
#include "zc_test/scoped_env.hpp"
#include "zc_test/test_env.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

namespace zeradeza_client::update {
namespace {

// Follows a package from its manifest entry to a file on disk: fetched from a local server,
// checked against checksum and signature, then saved under a name that is still free. The fixture
// makes a key and a package and serves the package, while entry() and source() describe them
// correctly; a test then spoils one part and compares the refusal. Most of the work goes through
// download_and_verify; save_update is also called alone for a write failure, and download_update
// adds reading the manifest and choosing the folder. The server's list of requests shows what was
// fetched, and what was refused before any traffic.
constexpr const char* NAME = "app-0.13.0-linux-x86_64.tar.gz";
// The tests pass only a base address and a file name, so the code under test has to arrive at this
// same path by itself.
constexpr const char* FILE_PATH = "/downloads/sql-client/app-0.13.0-linux-x86_64.tar.gz";
constexpr const char* MANIFEST_PATH = "/downloads/sql-client/manifest.json";

class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = zc_test::scratch_dir("update-download");
        m_key = std::make_unique<zc_test::OpensslKey>(m_dir / "key");
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with an
        // unusable key.
        ASSERT_TRUE(m_key->ok());
        // The length 14 is needed because the text holds a zero byte, at which a plain C string
        // would end. The package is 14 + 3000 = 3014 bytes, and the zero byte shows that bodies
        // are handled as binary data.
        m_bytes = std::string("package\0bytes\n", 14) + std::string(3000, 'p');
        m_server.set(FILE_PATH, {200, m_bytes, {}});
    }

    UpdateSource source() const { return {m_server.base_url(), m_key->public_base64()}; }
    // Signs m_bytes as they are at the time of the call, so a test that serves other bytes still
    // gets the entry of the genuine package.
    FileEntry entry() const { return zc_test::signed_entry(NAME, m_bytes, *m_key); }

    std::filesystem::path m_dir;
    std::unique_ptr<zc_test::OpensslKey> m_key;
    std::string m_bytes;
    zc_test::LoopbackHttp m_server;
};

TEST_F(DownloadTest, VerifiedPackageIsSavedAndRemembered) {
    // Neither folder level has been created by the test, so the download has to make both.
    const auto folder = m_dir / "downloads" / "nested";
    auto saved = download_and_verify(entry(), source(), folder);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(*saved, folder / NAME);
    EXPECT_EQ(zc_test::read_text(*saved), m_bytes);
    EXPECT_TRUE(is_remembered_download(*saved));
    // Exactly one request: with the entry already in hand, the manifest is not asked for.
    EXPECT_EQ(m_server.requests(), std::vector<std::string>{FILE_PATH});
}

TEST_F(DownloadTest, RefusalsComeInOrderAndWriteNothing) {
    const std::string digest = sha256_hex(zc_test::byte_span(m_bytes));
    std::string upper = digest;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string good_signature = m_key->sign_bytes(m_bytes);
    // Made with the right key but over one byte more, so it is well formed and fails only because
    // it belongs to other content.
    const std::string other_signature = m_key->sign_bytes(m_bytes + "x");
    const std::string unsigned_text = "this update is not signed, and unsigned updates are not accepted — download "
                                      "it manually from zeradeza.com if you trust it";
    const std::string bad_signature =
        "the downloaded update failed signature verification — it was not published by us";
    const std::string bad_checksum = "the downloaded update failed checksum verification";

    struct Case {
        const char* what;
        std::string sha256;
        std::string signature;
        std::string key;
        std::string error; // empty: accepted
    };
    const std::string key = m_key->public_base64();
    // Some rows have two faults and so pin the order: a blank or wrong checksum is reported ahead
    // of a missing signature. Blanks around a digest and its letter case do not matter, but a
    // value of blanks alone counts as absent. The digest of 63 characters is one short of the 64
    // hex digits of SHA-256, and 84 Base64 characters decode to 84 / 4 * 3 = 63 bytes.
    const std::vector<Case> cases = {
        {"upper-case digest with blanks", " " + upper + "\n", good_signature, key, ""},
        {"no checksum", "", good_signature, key,
         "this update has no checksum in the manifest — refusing to install it"},
        {"blank checksum", " \n", "", key, "this update has no checksum in the manifest — refusing to install it"},
        {"digest one short", digest.substr(0, 63), good_signature, key, bad_checksum},
        {"wrong digest wins over missing signature", std::string(64, '0'), "", key, bad_checksum},
        {"unsigned", digest, "", key, unsigned_text},
        {"blank signature", digest, " \t", key, unsigned_text},
        {"signature of other bytes", digest, other_signature, key, bad_signature},
        {"signature not Base64", digest, "%%%", key, bad_signature},
        {"signature of 63 bytes", digest, std::string(84, 'A'), key, bad_signature},
        {"no key in the build", digest, good_signature, " ",
         "this build carries no update signing key, so no update can be verified — download it manually from "
         "zeradeza.com if you trust it"},
        {"unusable key", digest, good_signature, "AAAA",
         "the bundled update signing key is unusable: invalid public key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The first row saves a file, so the later rows need an empty folder of their own for the
        // is_empty check to mean anything.
        const auto folder = zc_test::scratch_dir("update-download-case");
        const FileEntry file{NAME, m_bytes.size(), c.sha256, c.signature};
        auto saved = download_and_verify(file, UpdateSource{m_server.base_url(), c.key}, folder);
        // The accepted row ends here, as the checks below are for refusals.
        if (c.error.empty()) {
            ASSERT_TRUE(saved) << saved.error();
            continue;
        }
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error(), c.error);
        EXPECT_TRUE(std::filesystem::is_empty(folder));
    }
}

TEST_F(DownloadTest, TamperedBytesFailTheChecksumAndTheSignature) {
    std::string tampered = m_bytes;
    // Index 100 lies in the run of 'p' after the first 14 bytes. The length stays the same, so the
    // size limit cannot be what refuses the package.
    tampered[100] = 'q';
    m_server.set(FILE_PATH, {200, tampered, {}});
    auto by_checksum = download_and_verify(entry(), source(), m_dir / "out");
    ASSERT_FALSE(by_checksum);
    EXPECT_EQ(by_checksum.error(), "the downloaded update failed checksum verification");

    // A matching checksum for the tampered bytes does not help without the
    // maker's signature.
    FileEntry forged = entry();
    // Now size and checksum both fit the served bytes, and the signature over the genuine ones is
    // the only thing left to refuse them.
    forged.sha256 = sha256_hex(zc_test::byte_span(tampered));
    auto by_signature = download_and_verify(forged, source(), m_dir / "out");
    ASSERT_FALSE(by_signature);
    EXPECT_EQ(by_signature.error(), "the downloaded update failed signature verification — it was not published by us");
}

TEST_F(DownloadTest, NamesThatAreNotPlainAreRefusedBeforeAnyRequest) {
    struct Case {
        std::string name;
        // The name as the refusal shows it: the manifest's control
        // characters, which could rewrite what the user reads, become blanks.
        std::string shown;
    };
    // A path separator, a leading dot, an empty name and control characters are each refused. In
    // the message a run of control characters becomes a single blank, as CR LF does here, and so
    // does the two-byte UTF-8 control character C2 9B. Its literal is split because "31" would
    // otherwise be read as more digits of the hex escape.
    const std::vector<Case> cases = {
        {"../app-linux-x86_64.tar.gz", "../app-linux-x86_64.tar.gz"},
        {"sub/app-linux-x86_64", "sub/app-linux-x86_64"},
        {".app-linux-x86_64", ".app-linux-x86_64"},
        {"", ""},
        {"app-linux-x86_64\x1b[2J\r\n.tar.gz", "app-linux-x86_64 [2J .tar.gz"},
        {"app-linux-x86_64\xc2\x9b"
         "31m.tar.gz",
         "app-linux-x86_64 31m.tar.gz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        // All but the name stays valid, so the name alone causes the refusal.
        FileEntry file = entry();
        file.name = c.name;
        auto saved = download_and_verify(file, source(), m_dir / "out");
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error(),
                  "the update's file name \"" + c.shown + "\" is not a plain file name — refusing to download it");
    }
    // Checked after all rows, so not one of them may have reached the server.
    EXPECT_TRUE(m_server.requests().empty());
}

TEST_F(DownloadTest, BodiesLargerThanTheManifestSaysAreRefused) {
    FileEntry file = entry();
    // The entry states 3013 bytes for a body of 3014. Checksum and signature still match, so a
    // single byte too many is enough for the refusal.
    file.size = m_bytes.size() - 1;
    auto saved = download_and_verify(file, source(), m_dir / "out");
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "download failed: the file is larger than the " + std::to_string(m_bytes.size() - 1) +
                                 " bytes the manifest states");
    EXPECT_FALSE(std::filesystem::exists(m_dir / "out" / NAME));
}

TEST_F(DownloadTest, ServerFailuresAreDownloadFailures) {
    m_server.set(FILE_PATH, {404, "", {}});
    auto missing = download_and_verify(entry(), source(), m_dir / "out");
    ASSERT_FALSE(missing);
    // Only the prefix and the status code are compared here, which leaves the rest of the wording
    // free.
    EXPECT_TRUE(missing.error().starts_with("download failed: ")) << missing.error();
    EXPECT_NE(missing.error().find("404"), std::string::npos) << missing.error();

    // Nothing listens on this port, so the connection itself fails, unlike the 404 above, where a
    // server did answer.
    const UpdateSource nobody{"http://127.0.0.1:" + std::to_string(zc_test::closed_loopback_port()),
                              m_key->public_base64()};
    auto unreachable = download_and_verify(entry(), nobody, m_dir / "out");
    ASSERT_FALSE(unreachable);
    EXPECT_TRUE(unreachable.error().starts_with("download failed: ")) << unreachable.error();
}

TEST_F(DownloadTest, ExistingFilesAndLinksAreNeverWrittenThrough) {
    const auto folder = m_dir / "taken";
    // Takes the package's own name, so the download has to look for another one.
    zc_test::write_text(folder / NAME, "the user's own file");
    const auto elsewhere = m_dir / "elsewhere.txt";
    zc_test::write_text(elsewhere, "untouched");
    // The first alternative name is a link to an existing file. Opening it for writing would
    // follow the link and overwrite elsewhere.txt, so the link has to count as taken.
    std::filesystem::create_symlink(elsewhere, folder / "app-0.13.0-linux-x86_64 (1).tar.gz");

    auto saved = download_and_verify(entry(), source(), folder);
    ASSERT_TRUE(saved) << saved.error();
    // The number goes before the whole ".tar.gz", not just before ".gz", and 2 is the first one
    // free.
    EXPECT_EQ(*saved, folder / "app-0.13.0-linux-x86_64 (2).tar.gz");
    EXPECT_EQ(zc_test::read_text(*saved), m_bytes);
    EXPECT_EQ(zc_test::read_text(folder / NAME), "the user's own file");
    EXPECT_EQ(zc_test::read_text(elsewhere), "untouched");
}

TEST_F(DownloadTest, SaveFailureIsReported) {
    // A plain file stands where the folder should be.
    zc_test::write_text(m_dir / "blocked", "x");
    // Called directly, as neither server nor signature plays a part when the folder cannot be
    // created.
    auto saved = save_update(m_dir / "blocked", NAME, m_bytes);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "could not save the update: Not a directory");
}

TEST_F(DownloadTest, DownloadCommandSavesIntoTheDownloadsFolder) {
    const auto home = m_dir / "home";
    std::filesystem::create_directories(home / "Fetched");
    // "$HOME" stands in the file as written, so the code that reads it has to expand it.
    zc_test::write_text(home / ".config" / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n");
    zc_test::ScopedEnv env;
    // With XDG_CONFIG_HOME unset, the settings are looked up in .config below the home folder set
    // here, where the file was just written.
    env.set("HOME", home.string()).set("XDG_CONFIG_HOME", std::nullopt);

    // The manifest below is built from this entry, so its size, checksum and signature fit the
    // package that SetUp serves.
    const FileEntry file = entry();
    m_server.set(MANIFEST_PATH,
                 {200,
                  R"({"version":"0.13.0","files":[{"name":")" + file.name + R"(","size":)" + std::to_string(file.size) +
                      R"(,"sha256":")" + file.sha256 + R"(","signature":")" + file.signature + R"("}]})",
                  {}});
    auto saved = zc_test::run_async(download_update(source()));
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(*saved, (home / "Fetched" / NAME).string());
    EXPECT_EQ(zc_test::read_text(*saved), m_bytes);

    // Without a Downloads entry the home folder takes the file.
    std::filesystem::remove(home / ".config" / "user-dirs.dirs");
    // The Fetched folder and the file in it still exist. A result directly in the home folder
    // shows that the setting is read again on each call and not kept from the first.
    auto at_home = zc_test::run_async(download_update(source()));
    ASSERT_TRUE(at_home) << at_home.error();
    EXPECT_EQ(*at_home, (home / NAME).string());

    // Nothing newer: no download at all.
    m_server.set(MANIFEST_PATH, {200, R"({"version":"0.12.0","files":[{"name":")" + file.name + R"("}]})", {}});
    // Counted after the two downloads above, so the check at the end sees only the last call: one
    // more request for the manifest, where a package fetch would make it two.
    const auto requests_before = m_server.requests().size();
    auto none = zc_test::run_async(download_update(source()));
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), "No newer update is available for this platform.");
    EXPECT_EQ(m_server.requests().size(), requests_before + 1);
}

} // namespace
} // namespace zeradeza_client::update
