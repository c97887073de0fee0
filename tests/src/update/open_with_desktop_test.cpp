// Handing downloaded packages and web links to "xdg-open". The desktop's
// opener is a stand-in script on PATH that reports its arguments, since the
// real one would start the user's applications.
#include "process_tools.hpp"
#include "update/download.hpp"
#include "update/open_with_desktop.hpp"
#include "update_tools.hpp"
#include "zc_test/scoped_env.hpp"
#include "zc_test/test_env.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zeradeza_client::update {
namespace {

// Checks which links and paths open_url and open_update pass on, and with what argument. The
// fixture puts a script named xdg-open first on PATH; the script writes its argument count and
// first argument to a named pipe, and the test reads that line back within this bound. Packages
// have to go through save_update first, since open_update accepts a path only if this process
// saved it. Refusals are recognised by their error text.
constexpr auto OPEN_BOUND = std::chrono::seconds(30);
// One text covers the different reasons for refusing a path, so the tests cannot tell from it
// which check refused.
constexpr const char* REFUSED = "that file is not an update this app downloaded";

class OpenTest : public ::testing::Test {
protected:
    // The pipe has to exist before the script runs, or the shell's redirection would create an
    // ordinary file under that name.
    void SetUp() override {
        m_dir = zc_test::scratch_dir("update-open");
        m_pipe = std::make_unique<zc_test::ReportPipe>(m_dir / "report");
        const auto bin = m_dir / "bin";
        zc_test::write_text(bin / "xdg-open", "#!/bin/sh\necho \"opened $# $1\" > " +
                                                  zc_test::shell_quote(m_pipe->path().string()) + "\n");
        // A file written through a stream has no execute permission, and without it the script
        // could not be started.
        std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms(0755));
        m_env.set("PATH", bin.string() + ":/usr/bin:/bin");
    }

    std::filesystem::path m_dir;
    // Held by pointer because the pipe can be neither copied nor assigned and its path is known
    // only in SetUp.
    std::unique_ptr<zc_test::ReportPipe> m_pipe;
    zc_test::ScopedEnv m_env;
};

TEST_F(OpenTest, WebLinksOnlyWithALowerCaseHttpScheme) {
    for (const std::string url : {"https://example.org/a b?c=d", "http://"}) {
        SCOPED_TRACE(url);
        ASSERT_TRUE(open_url(url));
        EXPECT_EQ(m_pipe->line(OPEN_BOUND), "opened 1 " + url);
    }
    // The scheme must stand at the very start: a leading blank is not trimmed, and a leading "-"
    // could be read by the opener as an option.
    for (const std::string url : {"HTTPS://example.org", " https://example.org", "file:///etc/passwd", "ftp://x",
                                  "javascript:alert(1)", "-https://x", ""}) {
        SCOPED_TRACE(url);
        auto refused = open_url(url);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), "only http(s) URLs can be opened");
    }
}

TEST_F(OpenTest, OnlyThePackagesThisProcessSavedOpen) {
    const auto downloads = m_dir / "Downloads";
    auto saved = save_update(downloads, "app-0.13.0-linux-x86_64.tar.gz", "bytes");
    ASSERT_TRUE(saved) << saved.error();
    ASSERT_TRUE(open_update(saved->string()));
    EXPECT_EQ(m_pipe->line(OPEN_BOUND), "opened 1 " + saved->string());

    // Doubled separators and "." components still name the same file.
    const std::string doubled = m_dir.string() + "//Downloads/./app-0.13.0-linux-x86_64.tar.gz";
    ASSERT_TRUE(open_update(doubled));
    // The opener receives the path as the caller spelled it, not a normalised form.
    EXPECT_EQ(m_pipe->line(OPEN_BOUND), "opened 1 " + doubled);

    // Files this process did not save, even with a package's name and in
    // the same folder.
    zc_test::write_text(downloads / "sub" / "app-0.13.0-linux-x86_64.tar.gz", "x");
    zc_test::write_text(downloads / "app-0.14.0-linux-x86_64.tar.gz", "x");
    zc_test::write_text(m_dir / "elsewhere" / "app-0.13.0-linux-x86_64.tar.gz", "x");
    // Its target is the saved package and its name fits the platform, yet the link itself was not
    // saved.
    std::filesystem::create_symlink(*saved, downloads / "link-linux-x86_64.tar.gz");
    // Saving succeeds for names that are not packages for this platform; opening is where they are
    // refused.
    auto checksum = save_update(downloads, "app-0.13.0-linux-x86_64.tar.gz.sha256", "x");
    auto other_platform = save_update(downloads, "app-0.13.0-windows.zip", "x");
    ASSERT_TRUE(checksum && other_platform);
    // The path through "sub/.." leads to the saved file but is refused, unlike the one with ".". A
    // trailing slash and a bare relative name are refused as well.
    const std::vector<std::string> refused = {
        (downloads / "sub" / "app-0.13.0-linux-x86_64.tar.gz").string(),
        (downloads / "app-0.14.0-linux-x86_64.tar.gz").string(),
        (m_dir / "elsewhere" / "app-0.13.0-linux-x86_64.tar.gz").string(),
        (downloads / "link-linux-x86_64.tar.gz").string(),
        checksum->string(),
        other_platform->string(),
        (downloads / "sub" / ".." / "app-0.13.0-linux-x86_64.tar.gz").string(),
        saved->string() + "/",
        "app-0.13.0-linux-x86_64.tar.gz",
        (downloads / "missing-linux-x86_64.tar.gz").string(),
        "",
    };
    for (const auto& path : refused) {
        SCOPED_TRACE(path);
        auto outcome = open_update(path);
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error(), REFUSED);
    }

    // A file put in place of the saved one is not the saved one.
    std::filesystem::remove(*saved);
    zc_test::write_text(*saved, "replaced");
    auto replaced = open_update(saved->string());
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error(), REFUSED);

    // A folder where the file was.
    std::filesystem::remove(*saved);
    std::filesystem::create_directories(*saved);
    EXPECT_FALSE(open_update(saved->string()));
}

TEST_F(OpenTest, WithoutAnOpenerBothFailWithTheSystemsText) {
    m_env.set("PATH", (m_dir / "nothing-here").string());
    // The name fits the platform and the file is saved, so the call gets past the refusals and
    // fails at starting the opener.
    auto saved = save_update(m_dir / "Downloads", "pkg-linux-amd64", "bytes");
    ASSERT_TRUE(saved);
    // Both calls run while the list is built, before the first check. The text speaks of a file
    // even for the link.
    for (auto outcome : {open_url("https://example.org"), open_update(saved->string())}) {
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error(), "could not open the file: No such file or directory");
    }
}

} // namespace
} // namespace zeradeza_client::update
