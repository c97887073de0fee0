/*
 * Builds throwaway device folders, checks whether has_gpu_device finds a GPU in them, then what
 * choose_page_rasterizer leaves in an environment variable for the same kind of folder. Both
 * functions take the folder as an argument, so the machine's real devices play no part. The
 * variable belongs to the whole process, so the second test sets or clears it before each call and
 * clears it at the end.
 */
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
using tirlo::shell::has_gpu_device;

constexpr const char* CPU_RENDERING = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

// A device folder holding the given entries ("dri/renderD128" lies in its
// DRM folder), removed at the end.
class DeviceFolder {
public:
    // The process id keeps test programs running side by side apart. Within one process the path
    // is the same each time, so two of these must not be alive together.
    explicit DeviceFolder(const std::vector<std::string>& entries)
        : m_path(fs::temp_directory_path() / ("zc-dev-" + std::to_string(::getpid()))) {
        // Entries left by a run that was killed would otherwise count towards this case.
        fs::remove_all(m_path);
        fs::create_directories(m_path);
        for (const auto& entry : entries) {
            // For "dri/renderD128" this makes "dri"; for "null" the parent is the folder itself,
            // which already exists.
            fs::create_directories((m_path / entry).parent_path());
            std::ofstream(m_path / entry).put('\n');
        }
    }
    ~DeviceFolder() { fs::remove_all(m_path); }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

TEST(Rasterizer, AGpuIsARenderNodeOrNvidiasControlDevice) {
    struct Case {
        std::vector<std::string> entries;
        bool found;
    };
    const Case cases[] = {
        {{}, false},
        {{"dri/card0"}, false},
        {{"dri/card0", "dri/card1", "dri/by-path", "null"}, false},
        {{"dri/card0", "dri/renderD128"}, true},
        {{"dri/renderD129"}, true},
        // NVIDIA's own driver renders without a DRM node.
        {{"nvidiactl", "nvidia0"}, true},
        // A render node elsewhere than the DRM folder is not one.
        {{"renderD128"}, false},
    };
    for (const auto& c : cases) {
        DeviceFolder folder(c.entries);
        SCOPED_TRACE(testing::PrintToString(c.entries));
        EXPECT_EQ(has_gpu_device(folder.path()), c.found);
    }
    // A missing folder must answer false; an exception would fail the test.
    EXPECT_FALSE(has_gpu_device(fs::temp_directory_path() / "zc-no-such-dev-folder"));
}

TEST(Rasterizer, PagesArePaintedOnTheCpuOnlyWithoutARenderNodeAndAnEarlierChoice) {
    struct Case {
        const char* name;
        std::vector<std::string> entries;
        std::optional<std::string> before;
        std::optional<std::string> after;
    };
    const Case cases[] = {
        {"software GL", {"dri/card0"}, std::nullopt, "1"},
        {"no devices at all", {}, std::nullopt, "1"},
        {"a GPU", {"dri/card0", "dri/renderD128"}, std::nullopt, std::nullopt},
        {"an NVIDIA GPU without DRM", {"nvidiactl"}, std::nullopt, std::nullopt},
        {"the user chose the GPU", {"dri/card0"}, "0", "0"},
        {"the user chose the CPU", {"dri/renderD128"}, "1", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceFolder folder(c.entries);
        // The variable outlives each case, so "unset before" has to be established too.
        if (c.before) {
            ::setenv(CPU_RENDERING, c.before->c_str(), 1);
        } else {
            ::unsetenv(CPU_RENDERING);
        }
        choose_page_rasterizer(folder.path());
        const char* now = std::getenv(CPU_RENDERING);
        // An unset variable becomes nullopt, which keeps it apart from one set to an empty text.
        EXPECT_EQ(now ? std::optional<std::string>(now) : std::nullopt, c.after);
    }
    ::unsetenv(CPU_RENDERING);
}

} // namespace
