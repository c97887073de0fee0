// The file name of a new slice: database, table and time, made safe as one
// path component, with a counter while the name is taken.
#include "tools/subset/slice_path.hpp"

#include "zc_test/scoped_env.hpp"
#include "zc_test/test_env.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace zeradeza_client::tools::subset {
namespace {

namespace fs = std::filesystem;

class SlicePath : public testing::Test {
protected:
    // The process id and the test's name keep runs and tests apart. The tests need this, since a
    // file left in a shared folder would raise the counter they expect.
    fs::path m_dir = zc_test::scratch_dir("slice-path-" + std::to_string(::getpid()) + "-" +
                                          testing::UnitTest::GetInstance()->current_test_info()->name());
};

TEST_F(SlicePath, CounterStartsAtTwoWhileTheNameIsTaken) {
    const auto first = unique_slice_path(m_dir, "shop", "orders", 1700000000, "sqlite");
    EXPECT_EQ(first, m_dir / "shop-orders-slice-1700000000.sqlite");
    // unique_slice_path only chooses a name and creates nothing, so the test makes the file
    // itself; without it the next call would return the same path again.
    std::ofstream(first).put('x');
    const auto second = unique_slice_path(m_dir, "shop", "orders", 1700000000, "sqlite");
    EXPECT_EQ(second, m_dir / "shop-orders-slice-1700000000-2.sqlite");
    std::ofstream(second).put('x');
    EXPECT_EQ(unique_slice_path(m_dir, "shop", "orders", 1700000000, "sqlite"),
              m_dir / "shop-orders-slice-1700000000-3.sqlite");
    // Another extension is another name.
    EXPECT_EQ(unique_slice_path(m_dir, "shop", "orders", 1700000000, "sql"),
              m_dir / "shop-orders-slice-1700000000.sql");
}

TEST_F(SlicePath, DanglingLinkCountsAsTaken) {
    // A check that follows links would find no file behind this one and call the name free. The
    // link itself has to count, which moves the answer on to the name with -2.
    fs::create_symlink(m_dir / "nowhere", m_dir / "d-t-slice-5.sql");
    EXPECT_EQ(unique_slice_path(m_dir, "d", "t", 5, "sql"), m_dir / "d-t-slice-5-2.sql");
}

TEST_F(SlicePath, NamesAreMadeSafe) {
    struct Case {
        std::string database;
        std::string table;
        std::string file;
    };
    // Spaces, dots, slashes, backslashes and line breaks each become one underscore, so ".." turns
    // into "__" and cannot climb out of the folder. Hyphens and letters beyond ASCII stay, and an
    // empty database name leaves just the hyphen that follows it.
    for (const auto& c :
         {Case{"", "orders", "-orders-slice-9.sql"}, Case{"my shop.v2", "a/b\\c", "my_shop_v2-a_b_c-slice-9.sql"},
          Case{"Läden", "注文-2", "Läden-注文-2-slice-9.sql"}, Case{"..", "x\ny", "__-x_y-slice-9.sql"}}) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(unique_slice_path(m_dir, c.database, c.table, 9, "sql"), m_dir / c.file);
    }
}

TEST_F(SlicePath, DownloadPathIsInTheDownloadsFolder) {
    fs::create_directories(m_dir / "home" / "Downloads");
    fs::create_directories(m_dir / "config");
    // $HOME is written literally here; the expected folder comes out only if it is replaced by the
    // HOME set below.
    std::ofstream(m_dir / "config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n";
    zc_test::ScopedEnv env;
    env.set("HOME", (m_dir / "home").string()).set("XDG_CONFIG_HOME", (m_dir / "config").string());
    const auto path = unique_download_path("shop", "orders", "sqlite");
    EXPECT_EQ(path.parent_path(), m_dir / "home" / "Downloads");
    // The function takes its time itself, so only the parts of the name before and after the time
    // can be checked.
    const auto name = path.filename().string();
    EXPECT_TRUE(name.starts_with("shop-orders-slice-")) << name;
    EXPECT_TRUE(name.ends_with(".sqlite")) << name;
    EXPECT_FALSE(fs::exists(path));
}

} // namespace
} // namespace zeradeza_client::tools::subset
