// The Downloads folder lookup through the user-dirs convention, against real
// files in a scratch home.
#include "desktop/download_dir.hpp"

#include "zc_test/scoped_env.hpp"
#include "zc_test/test_env.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace zeradeza_client::desktop {
namespace {

namespace fs = std::filesystem;

// Checks the Downloads lookup from the inside out. `user_dir_entry` is fed strings in memory, with
// the home folder passed in, which covers quoting, escapes and rejected lines without touching a
// disk. `download_dir` then runs against real files, steered only by HOME and XDG_CONFIG_HOME, and
// `home_dir` is checked last, with HOME set and then empty.
TEST(UserDirEntry, ReadsTheShellQuotedValue) {
    const fs::path home = "/home/ann";
    struct Case {
        std::string text;
        std::optional<fs::path> expected;
    };
    // A backslash is dropped before a quote, a backslash or a dollar sign and kept before other
    // characters, so `a\"b\\c\$d\x` reads as `a"b\c$d\x`. The last qualifying line wins: /second
    // beats /first, but a later relative path leaves /good standing.
    const Case cases[] = {
        {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", "/home/ann/Downloads"},
        {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_DOWNLOAD_DIR=\"/data/dl\"  \n", "/data/dl"},
        {"XDG_DOWNLOAD_DIR=\"$HOME/Tél échargements\"", "/home/ann/Tél échargements"},
        {"XDG_DOWNLOAD_DIR=\"$HOME/a\\\"b\\\\c\\$d\\x\"", "/home/ann/a\"b\\c$d\\x"},
        {"XDG_DOWNLOAD_DIR=\"$HOME/\"", "/home/ann"},
        {"XDG_DOWNLOAD_DIR=\"$HOME\"", "/home/ann"},
        {"XDG_DOWNLOAD_DIR=\"/first\"\nXDG_DOWNLOAD_DIR=\"/second\"\n", "/second"},
        // Lines that do not qualify are passed over.
        {"XDG_DOWNLOAD_DIR=\"/good\"\nXDG_DOWNLOAD_DIR=\"relative\"\n", "/good"},
        {"XDG_DOWNLOAD_DIR=$HOME/Downloads\n", std::nullopt},
        {"XDG_DOWNLOAD_DIR=\"$HOMEX/Downloads\"\n", std::nullopt},
        {"XDG_DOWNLOAD_DIR=\"/unterminated\n", std::nullopt},
        {"XDG_DOWNLOAD_DIR=\"/a\" trailing\n", std::nullopt},
        {"#XDG_DOWNLOAD_DIR=\"/commented\"\n", std::nullopt},
        {"XDG_DOWNLOAD_DIRX=\"/other\"\nXDG_DOWNLOAD_DIR\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(user_dir_entry(c.text, "XDG_DOWNLOAD_DIR", home), c.expected);
    }
    // Without a home folder a value built on $HOME has no meaning and yields nothing, while an
    // absolute path needs no home and still counts.
    EXPECT_EQ(user_dir_entry("XDG_DOWNLOAD_DIR=\"$HOME/D\"", "XDG_DOWNLOAD_DIR", std::nullopt), std::nullopt);
    EXPECT_EQ(user_dir_entry("XDG_DOWNLOAD_DIR=\"/abs\"", "XDG_DOWNLOAD_DIR", std::nullopt), fs::path("/abs"));
}

// An output stream does not create missing folders, so the parents are made first. Opening
// truncates, which lets a second call replace the setting.
void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

TEST(DownloadDir, FollowsUserDirsThenHome) {
    const fs::path root = zc_test::scratch_dir("export-download-dir");
    const fs::path home = root / "home";
    // Only the home folder itself is made. Downloads stays absent, so the check further down can
    // tell whether the lookup created it.
    fs::create_directories(home);

    {
        SCOPED_TRACE("user-dirs.dirs under XDG_CONFIG_HOME");
        zc_test::ScopedEnv env;
        env.set("HOME", home.string()).set("XDG_CONFIG_HOME", (root / "config").string());
        write_file(root / "config" / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
        EXPECT_EQ(download_dir(), home / "Downloads");
        // Looked up afresh on every call: a changed setting counts at once.
        write_file(root / "config" / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"/srv/dl\"\n");
        EXPECT_EQ(download_dir(), fs::path("/srv/dl"));
        // Never created by the lookup.
        EXPECT_FALSE(fs::exists(home / "Downloads"));
    }
    {
        SCOPED_TRACE("default ~/.config, relative XDG_CONFIG_HOME ignored");
        zc_test::ScopedEnv env;
        env.set("HOME", home.string()).set("XDG_CONFIG_HOME", "relative/config");
        // The value differs from the one in the first block, so the result shows which of the two
        // files was read.
        write_file(home / ".config" / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Dl\"\n");
        EXPECT_EQ(download_dir(), home / "Dl");
    }
    {
        SCOPED_TRACE("no entry: the home folder");
        zc_test::ScopedEnv env;
        // No file exists under this folder, while the one written to ~/.config above is still
        // there. Getting the home folder and not `Dl` shows that an absolute XDG_CONFIG_HOME is
        // final, with no second look in ~/.config.
        env.set("HOME", home.string()).set("XDG_CONFIG_HOME", (root / "empty-config").string());
        EXPECT_EQ(download_dir(), home);
    }
}

TEST(HomeDir, EnvironmentFirstThenPasswordDatabase) {
    zc_test::ScopedEnv env;
    env.set("HOME", "/somewhere/else");
    EXPECT_EQ(home_dir(), fs::path("/somewhere/else"));
    env.set("HOME", "");
    // An empty HOME names no folder; the account's entry does.
    auto home = home_dir();
    // The account's folder differs between machines, so only its presence and its being absolute
    // can be checked.
    ASSERT_TRUE(home);
    EXPECT_TRUE(home->is_absolute());
}

} // namespace
} // namespace zeradeza_client::desktop
