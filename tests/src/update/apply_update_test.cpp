// The "--apply-update" mode of the real executable on dummy executables in a
// scratch folder: arguments, waiting, swapping, restoring and relaunching.
#include "process_tools.hpp"
#include "update/apply_update.hpp"
#include "update_tools.hpp"
#include "zc_test/test_env.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zeradeza_client::update {
namespace {

// Runs the program's update helper against small shell scripts that play the installed and the
// staged version. The fixture writes an old script as the destination; a test then adds a staged
// file where it needs one, runs the helper through a shell, and compares exit status, error text
// and the files left on disk. Where a new version should start, the staged script reports through
// a pipe, since its start cannot be seen from the helper's status alone. One test calls
// apply_update in this process instead, because only there can it pass its own wait policy.
constexpr auto BOUND = std::chrono::seconds(60);

// An empty status never equals a number, so a run that yields no status also fails the comparisons
// below.
struct HelperRun {
    std::optional<int> status;
    std::string err;
};

// Each argument is quoted by itself, so an empty string or a trailing blank reaches the program
// unchanged. The error output goes to a file in dir that is read once the shell has returned, and
// a later run in the same folder overwrites it.
HelperRun run_helper(const std::vector<std::string>& args, const std::filesystem::path& dir) {
    std::string command = zc_test::shell_quote(ZC_PROGRAM_PATH) + " --apply-update";
    for (const auto& arg : args)
        command += " " + zc_test::shell_quote(arg);
    const auto err = dir / "stderr.txt";
    auto run = zc_test::shell(command + " 2>" + zc_test::shell_quote(err.string()));
    return {run.status, zc_test::read_text(err)};
}

class ApplyUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = zc_test::scratch_dir("update-apply");
        m_dest = m_dir / "vozuvivo-ruduru";
        m_staged = m_dir / "vozuvivo-ruduru.staged";
        // The helper is never told this path. It must agree with what backup_path makes of m_dest,
        // or the checks that no backup remains would look at the wrong file.
        m_backup = m_dir / "vozuvivo-ruduru.bak-update";
        zc_test::write_text(m_dest, "#!/bin/sh\necho old\n");
        std::filesystem::permissions(m_dest, std::filesystem::perms(0755));
    }

    std::filesystem::path m_dir;
    std::filesystem::path m_dest;
    std::filesystem::path m_staged;
    std::filesystem::path m_backup;
};

TEST_F(ApplyUpdateTest, ArgumentsThatCannotBeUsed) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // Too few arguments give the usage line, while a process id that is not a whole number in
    // range gives status 2 without a word. 2147483648 is one above the largest signed 32-bit value
    // and -2147483649 one below the smallest.
    const std::vector<Case> cases = {
        {{}, "apply-update: expected <pid> <staged> <dest>\n"},
        {{"1", "staged"}, "apply-update: expected <pid> <staged> <dest>\n"},
        {{"abc", "s", "d"}, ""},
        {{"", "s", "d"}, ""},
        {{"+", "s", "d"}, ""},
        {{"12 ", "s", "d"}, ""},
        {{"2147483648", "s", "d"}, ""},
        {{"-2147483649", "s", "d"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
        const auto run = run_helper(c.args, m_dir);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, c.err);
    }
    // One check after the loop is enough, as all rows share this destination and none may touch
    // it.
    EXPECT_EQ(zc_test::read_text(m_dest), "#!/bin/sh\necho old\n");
}

TEST_F(ApplyUpdateTest, SwapsAtOnceWhenTheOldProcessIsGoneAndStartsTheNewVersion) {
    zc_test::ReportPipe pipe(m_dir / "report");
    const std::string new_version = zc_test::reporting_script(pipe, "new");
    zc_test::write_text(m_staged, new_version);
    // A backup left by an earlier run must not block the swap, and it must be gone afterwards like
    // a fresh one.
    zc_test::write_text(m_backup, "stale backup of an earlier run");

    // A plus sign before digits is accepted, unlike the lone "+" refused above, and arguments
    // after the third do not matter.
    const auto run = run_helper(
        {"+" + std::to_string(zc_test::ended_pid()), m_staged.string(), m_dest.string(), "ignored extra"}, m_dir);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    // The 0 is the number of arguments the new version received, so nothing of the helper's own
    // command line is passed on.
    EXPECT_EQ(pipe.line(BOUND), "new 0");
    EXPECT_EQ(zc_test::read_text(m_dest), new_version);
    EXPECT_EQ(zc_test::mode_of(m_dest), 0755u);
    EXPECT_FALSE(std::filesystem::exists(m_backup));
    // The update is copied into place, not moved, so the staged file survives the swap.
    EXPECT_EQ(zc_test::read_text(m_staged), new_version);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "vozuvivo-ruduru.update-new"));
}

TEST_F(ApplyUpdateTest, NewVersionRunsOnAfterTheHelperHasEnded) {
    zc_test::ReportPipe report(m_dir / "report");
    zc_test::ReportPipe go(m_dir / "go");
    // The new version lets go of the helper's output, so the helper's run
    // ends, then waits for word from the test before it reports.
    zc_test::write_text(m_staged, "#!/bin/sh\nexec >/dev/null\nread word < " +
                                      zc_test::shell_quote(go.path().string()) + "\necho \"new $#\" > " +
                                      zc_test::shell_quote(report.path().string()) + "\n");

    const auto run = run_helper({std::to_string(zc_test::ended_pid()), m_staged.string(), m_dest.string()}, m_dir);
    ASSERT_EQ(run.status, 0) << run.err;
    // The helper has ended and been reaped; only now does the new version go on.
    const int word = ::open(go.path().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    // Opening a FIFO for writing with O_NONBLOCK fails at once when nobody has it open for
    // reading, so a missing reader ends the test here instead of hanging it.
    ASSERT_GE(word, 0);
    // The newline completes the script's "read", which lets it go on to its report.
    EXPECT_EQ(::write(word, "go\n", 3), 3);
    ::close(word);
    EXPECT_EQ(report.line(BOUND), "new 0");
}

TEST_F(ApplyUpdateTest, MissingStagedFileLeavesThePreviousVersion) {
    // No staged file was written in this test, so the copy fails before the old program is
    // touched.
    const auto run = run_helper({std::to_string(zc_test::ended_pid()), m_staged.string(), m_dest.string()}, m_dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "apply-update: could not copy the update into place (No such file or directory); the "
                       "previous version is unchanged\n");
    EXPECT_EQ(zc_test::read_text(m_dest), "#!/bin/sh\necho old\n");
    EXPECT_FALSE(std::filesystem::exists(m_backup));
}

TEST_F(ApplyUpdateTest, NewVersionThatCannotStartIsReplacedByThePreviousOne) {
    // The explicit length is the 0x7f byte plus 30 characters of text. Copying these bytes works;
    // only starting them fails, which leads into the restore path after the swap.
    zc_test::write_text(m_staged, std::string("\x7f"
                                              "garbage that no system can run",
                                              31));
    const auto run = run_helper({std::to_string(zc_test::ended_pid()), m_staged.string(), m_dest.string()}, m_dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "apply-update: could not start the new version (Exec format error); restored the previous "
                       "version\n");
    EXPECT_EQ(zc_test::read_text(m_dest), "#!/bin/sh\necho old\n");
    EXPECT_FALSE(std::filesystem::exists(m_backup));
}

TEST_F(ApplyUpdateTest, WaitsForTheOldProcessAndGoesAheadAfterTheLastProbe) {
    zc_test::ReportPipe pipe(m_dir / "report");
    zc_test::write_text(m_staged, zc_test::reporting_script(pipe, "new"));
    // This test process never ends while the helper runs in it, so only the
    // bound on the probes lets the swap go ahead.
    const std::vector<std::string> args = {std::to_string(::getpid()), m_staged.string(), m_dest.string()};
    const auto started = std::chrono::steady_clock::now();
    // Five probes 20 ms apart give the lower limit of 5 * 20 = 100 ms checked next. A helper that
    // skipped the wait would return sooner.
    EXPECT_EQ(apply_update(args, WaitPolicy{std::chrono::milliseconds(20), 5}), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(100));
    EXPECT_EQ(pipe.line(BOUND), "new 0");
}

TEST(BackupPath, ExtensionIsReplaced) {
    EXPECT_EQ(backup_path("/opt/app/vozuvivo-ruduru"), "/opt/app/vozuvivo-ruduru.bak-update");
    EXPECT_EQ(backup_path("/opt/app/app.bin"), "/opt/app/app.bak-update");
    // A leading dot belongs to the name and starts no extension, so the suffix is appended here,
    // while ".bin" above is replaced.
    EXPECT_EQ(backup_path("/opt/app/.hidden"), "/opt/app/.hidden.bak-update");
}

} // namespace
} // namespace zeradeza_client::update
