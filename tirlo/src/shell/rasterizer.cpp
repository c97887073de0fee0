// The choice between painting pages on the GPU and on the CPU.
#include "tirlo/shell/rasterizer.hpp"

#include <cstdlib>
#include <string>
#include <system_error>

namespace tirlo::shell {

namespace {
constexpr const char* CPU_RENDERING = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";
} // namespace

bool has_render_node(const std::filesystem::path& dri) {
    std::error_code error;
    for (std::filesystem::directory_iterator entry(dri, error), end; !error && entry != end; entry.increment(error)) {
        if (entry->path().filename().string().starts_with("renderD")) return true;
    }
    return false;
}

void choose_page_rasterizer(const std::filesystem::path& dri) {
    if (std::getenv(CPU_RENDERING) != nullptr || has_render_node(dri)) return;
    ::setenv(CPU_RENDERING, "1", 0);
}

} // namespace tirlo::shell
