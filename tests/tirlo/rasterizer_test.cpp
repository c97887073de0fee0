#include "tirlo/shell/rasterizer.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tirlo::shell::choose_page_rasterizer;
using tirlo::shell::has_render_node;

constexpr const char* CPU_RENDERING = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

// A DRM device folder holding the given entries, removed at the end.
class DeviceFolder {
public:
    explicit DeviceFolder(const std::vector<std::string>& entries)
        : m_path(fs::temp_directory_path() / ("zc-dri-" + std::to_string(::getpid()))) {
        fs::remove_all(m_path);
        fs::create_directories(m_path);
        for (const auto& entry : entries)
            std::ofstream(m_path / entry).put('\n');
    }
    ~DeviceFolder() { fs::remove_all(m_path); }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

TEST(Rasterizer, ARenderNodeIsFoundByItsNameAlone) {
    struct Case {
        std::vector<std::string> entries;
        bool found;
    };
    const Case cases[] = {
        {{}, false},
        {{"card0"}, false},
        {{"card0", "card1", "by-path"}, false},
        {{"card0", "renderD128"}, true},
        {{"renderD129"}, true},
    };
    for (const auto& c : cases) {
        DeviceFolder folder(c.entries);
        SCOPED_TRACE(testing::PrintToString(c.entries));
        EXPECT_EQ(has_render_node(folder.path()), c.found);
    }
    EXPECT_FALSE(has_render_node(fs::temp_directory_path() / "zc-no-such-dri-folder"));
}

TEST(Rasterizer, PagesArePaintedOnTheCpuOnlyWithoutARenderNodeAndAnEarlierChoice) {
    struct Case {
        const char* name;
        std::vector<std::string> entries;
        std::optional<std::string> before;
        std::optional<std::string> after;
    };
    const Case cases[] = {
        {"software GL", {"card0"}, std::nullopt, "1"},
        {"no devices at all", {}, std::nullopt, "1"},
        {"a GPU", {"card0", "renderD128"}, std::nullopt, std::nullopt},
        {"the user chose the GPU", {"card0"}, "0", "0"},
        {"the user chose the CPU", {"renderD128"}, "1", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceFolder folder(c.entries);
        if (c.before) {
            ::setenv(CPU_RENDERING, c.before->c_str(), 1);
        } else {
            ::unsetenv(CPU_RENDERING);
        }
        choose_page_rasterizer(folder.path());
        const char* now = std::getenv(CPU_RENDERING);
        EXPECT_EQ(now ? std::optional<std::string>(now) : std::nullopt, c.after);
    }
    ::unsetenv(CPU_RENDERING);
}

} // namespace
