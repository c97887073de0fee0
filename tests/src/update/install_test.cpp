// Installing from a loopback update server: staging next to a copy of the
// real program, which then runs as the helper, waits for a stand-in of the
// running program, swaps and starts the new version.
#include "process_tools.hpp"
#include "update/install.hpp"
#include "update_tools.hpp"
#include "zc_test/async_run.hpp"
#include "zc_test/loopback_http.hpp"
#include "zc_test/scoped_env.hpp"
#include "zc_test/test_env.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zeradeza_client::update {
namespace {

// Takes an update from a signed package on a local server to a running new version, with a scratch
// "bin" folder as the installation. publish() serves a package with a matching manifest;
// install_update checks it, stages the binary next to m_exe and starts the helper, which the tests
// can then wait for. The helper swaps only once the process named in InstallTarget is gone, so a
// live sleeper lets a test look at the state before the swap, and an ended process lets it go
// straight on. stage_update and find_update_binary are also called alone, for failures and search
// rules that need no server.
constexpr const char* ARCHIVE_NAME = "app-0.13.0-linux-x86_64.tar.gz";
constexpr auto INSTALL_BOUND = std::chrono::seconds(60);

class InstallTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = zc_test::scratch_dir("update-install");
        m_key = std::make_unique<zc_test::OpensslKey>(m_dir / "key");
        ASSERT_TRUE(m_key->ok());
        // The installed program is a copy of the real one, so the helper it
        // starts is the real "--apply-update" mode.
        m_exe = m_dir / "bin" / "vozuvivo-ruduru";
        std::filesystem::create_directories(m_exe.parent_path());
        std::error_code linked;
        // The error_code overload reports failure instead of throwing, for instance when the two
        // paths are on different file systems, and the copy then takes over. A hard link shares
        // its content with the built program, so an update has to put a new file under this name;
        // writing into the existing one would change the built program as well.
        std::filesystem::create_hard_link(ZC_PROGRAM_PATH, m_exe, linked);
        if (linked) std::filesystem::copy_file(ZC_PROGRAM_PATH, m_exe);
    }

    // Signs whatever bytes it is given, even if they are no archive, so a broken package passes
    // verification and fails only when it is unpacked. Publishing again replaces both answers of
    // the server.
    void publish(const std::string& package) {
        const FileEntry file = zc_test::signed_entry(ARCHIVE_NAME, package, *m_key);
        m_server.set(std::string("/downloads/sql-client/") + ARCHIVE_NAME, {200, package, {}});
        m_server.set("/downloads/sql-client/manifest.json",
                     {200,
                      R"({"version":"0.13.0","files":[{"name":")" + file.name + R"(","size":)" +
                          std::to_string(file.size) + R"(,"sha256":")" + file.sha256 + R"(","signature":")" +
                          file.signature + R"("}]})",
                      {}});
    }

    UpdateSource source() const { return {m_server.base_url(), m_key->public_base64()}; }

    std::filesystem::path m_dir;
    std::filesystem::path m_exe;
    std::unique_ptr<zc_test::OpensslKey> m_key;
    zc_test::LoopbackHttp m_server;
};

TEST_F(InstallTest, StagesThenTheHelperWaitsSwapsAndStartsTheNewVersion) {
    zc_test::ReportPipe pipe(m_dir / "report");
    const std::string new_version = zc_test::reporting_script(pipe, "new");
    // The executable sits in a versioned folder of the package.
    publish(zc_test::make_package(m_dir,
                                  {{"app-0.13.0/README", "readme"}, {"app-0.13.0/bin/vozuvivo-ruduru", new_version}}));
    // Taken before the install, so an unchanged size can show later that the program has not been
    // swapped yet.
    const auto old_size = std::filesystem::file_size(m_exe);

    // Has to stay alive until the staged state has been checked, as its end is what lets the
    // helper swap.
    zc_test::Sleeper running;
    auto helper = zc_test::run_async(install_update(source(), InstallTarget{m_exe, running.pid()}));
    ASSERT_TRUE(helper) << helper.error();

    const auto staged = m_dir / "bin" / "vozuvivo-ruduru.staged";
    EXPECT_EQ(zc_test::read_text(staged), new_version);
    EXPECT_EQ(zc_test::mode_of(staged), 0755u);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "bin" / ".tirlo-update-probe"));
    // The stand-in for the running program is still there: nothing is swapped.
    EXPECT_EQ(std::filesystem::file_size(m_exe), old_size);

    // Must come before the wait for the report, since the new version starts only after this
    // process is gone.
    running.stop();
    EXPECT_EQ(pipe.line(INSTALL_BOUND), "new 0") << "the new version did not start without arguments";
    // The helper ends with 0 although the new version was started from it, so the two results are
    // checked separately.
    EXPECT_EQ(zc_test::wait_exit(*helper, INSTALL_BOUND), 0);
    EXPECT_EQ(zc_test::read_text(m_exe), new_version);
    EXPECT_EQ(zc_test::mode_of(m_exe), 0755u);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "bin" / "vozuvivo-ruduru.bak-update"));
    // The backup is removed after a good start, but the staged copy stays.
    EXPECT_TRUE(std::filesystem::exists(staged));
}

TEST_F(InstallTest, NothingNewerInstallsNothing) {
    // The entry has neither size nor checksum nor signature, and still the answer is "nothing
    // newer" and not a verification error, so the choice of an update comes before those checks.
    m_server.set("/downloads/sql-client/manifest.json",
                 {200, R"({"version":"0.12.0","files":[{"name":"a-linux-amd64"}]})", {}});
    auto helper = zc_test::run_async(install_update(source(), InstallTarget{m_exe, zc_test::ended_pid()}));
    ASSERT_FALSE(helper);
    EXPECT_EQ(helper.error(), "No newer update is available for this platform.");
}

TEST_F(InstallTest, VerificationFailureStagesNothing) {
    const std::string package = zc_test::make_package(m_dir, {{"vozuvivo-ruduru", "#!/bin/sh\n"}});
    // Publishing the genuine package first leaves a manifest that describes it; the later set call
    // replaces only the archive.
    publish(package);
    std::string tampered = package;
    // Flips one bit in the middle. The size stays as stated, so the checksum has to notice the
    // change.
    tampered[tampered.size() / 2] ^= 0x01;
    m_server.set(std::string("/downloads/sql-client/") + ARCHIVE_NAME, {200, tampered, {}});
    auto helper = zc_test::run_async(install_update(source(), InstallTarget{m_exe, zc_test::ended_pid()}));
    ASSERT_FALSE(helper);
    EXPECT_EQ(helper.error(), "the downloaded update failed checksum verification");
    EXPECT_FALSE(std::filesystem::exists(m_dir / "bin" / "vozuvivo-ruduru.staged"));
}

TEST_F(InstallTest, StagingFailures) {
    const std::string good = zc_test::make_package(m_dir, {{"vozuvivo-ruduru", "#!/bin/sh\n"}});
    // The name with a slash at the end makes a folder called like the program, next to an ordinary
    // file of another name.
    const std::string only_folder = zc_test::make_package(m_dir, {{"x/vozuvivo-ruduru/", ""}, {"x/other", "o"}});
    const std::string wrong_case = zc_test::make_package(m_dir, {{"VOZUVIVO-RUDURU", "#!/bin/sh\n"}});
    struct Case {
        const char* what;
        std::string package;
        std::filesystem::path exe;
        std::string error;
    };
    // These packages go straight to stage_update, so no signature is involved. The bare file name
    // in the second row has no parent folder, which leaves no place to stage into. The last two
    // rows show that only a file with exactly the program's name counts as the binary.
    const std::vector<Case> cases = {
        {"folder cannot be written", good, m_dir / "missing" / "vozuvivo-ruduru",
         "no write permission for " + (m_dir / "missing").string() + " — downloading instead"},
        {"no folder", good, "vozuvivo-ruduru", "bad exe path"},
        {"not a gzip tar", "plain bytes", m_exe, "could not extract the update"},
        {"only a folder of that name", only_folder, m_exe, "no binary in the update"},
        {"name differs in case", wrong_case, m_exe, "no binary in the update"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto staged = stage_update(c.package, InstallTarget{c.exe, zc_test::ended_pid()});
        ASSERT_FALSE(staged);
        EXPECT_EQ(staged.error(), c.error);
        EXPECT_FALSE(std::filesystem::exists(m_dir / "bin" / "vozuvivo-ruduru.staged"));
    }

    zc_test::ScopedEnv env;
    // Points to a folder without a tar program. This comes after the table because its rows still
    // need tar, and the good package leaves the missing tool as the only reason to fail.
    env.set("PATH", (m_dir / "empty-path").string());
    auto no_tar = stage_update(good, InstallTarget{m_exe, zc_test::ended_pid()});
    ASSERT_FALSE(no_tar);
    EXPECT_EQ(no_tar.error(), "tar: No such file or directory");
}

// The update's private folders live in the temporary directory; every
// install attempt removes the ones it made, whatever its outcome.
TEST_F(InstallTest, EveryAttemptRemovesItsPrivateFolders) {
    const auto tmp = m_dir / "tmp";
    std::filesystem::create_directories(tmp);
    zc_test::ScopedEnv env;
    // Gives this test a temporary directory of its own, so whatever is found there later was left
    // by these attempts and not by other programs.
    env.set("TMPDIR", tmp.string());
    const std::string good = zc_test::make_package(m_dir, {{"app/vozuvivo-ruduru", "#!/bin/sh\n"}});
    const std::string not_a_package = "plain bytes";
    struct Case {
        const char* what;
        // A reference, which is fine as both strings live longer than the table.
        const std::string& package;
        std::filesystem::path exe;
        bool installs;
    };
    // The one that installs comes last: its helper replaces the program.
    const Case cases[] = {
        {"folder cannot be written", good, m_dir / "missing" / "vozuvivo-ruduru", false},
        {"not a gzip tar", not_a_package, m_exe, false},
        {"installs", good, m_exe, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        publish(c.package);
        auto helper = zc_test::run_async(install_update(source(), InstallTarget{c.exe, zc_test::ended_pid()}));
        ASSERT_EQ(helper.has_value(), c.installs) << (helper ? "" : helper.error());
        if (helper) {
            // The helper goes on by itself after install_update has returned, so its end is
            // awaited before the folder is listed.
            EXPECT_EQ(zc_test::wait_exit(*helper, INSTALL_BOUND), 0);
        }
        // Collects names instead of a count, so a failure prints what was left behind. Listing
        // after each row ties a leftover to the attempt that made it.
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(tmp))
            left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{});
    }
}

TEST(FindUpdateBinary, FirstFileOfTheNameDepthFirstFollowingLinks) {
    const std::filesystem::path dir = zc_test::scratch_dir("update-find");
    // A folder that does not exist gives an empty result, not an exception.
    EXPECT_EQ(find_update_binary(dir / "missing"), std::nullopt);
    // A folder with the program's name is no match, but the search goes on past it and finds the
    // file in its sibling "deeper".
    std::filesystem::create_directories(dir / "a" / "vozuvivo-ruduru");
    EXPECT_EQ(find_update_binary(dir), std::nullopt);
    zc_test::write_text(dir / "a" / "deeper" / "vozuvivo-ruduru", "x");
    EXPECT_EQ(find_update_binary(dir), dir / "a" / "deeper" / "vozuvivo-ruduru");

    const std::filesystem::path linked = zc_test::scratch_dir("update-find-link");
    zc_test::write_text(linked / "target", "x");
    std::filesystem::create_symlink(linked / "target", linked / "vozuvivo-ruduru");
    // A link to a regular file counts as a match, and the result is the path of the link, not of
    // its target.
    EXPECT_EQ(find_update_binary(linked), linked / "vozuvivo-ruduru");
}

} // namespace
} // namespace zeradeza_client::update
