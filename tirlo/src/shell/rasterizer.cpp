// The choice between painting pages on the GPU and on the CPU.
#include "tirlo/shell/rasterizer.hpp"

#include <cstdlib>
#include <string>
#include <system_error>

namespace tirlo::shell {

namespace {
// Asks WebKit for CPU rendering when no GPU device node is found under the given directory. A
// value already in the environment is left as it is.
constexpr const char* CPU_RENDERING = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";
} // namespace

bool has_gpu_device(const std::filesystem::path& dev) {
    // The error-code overloads turn a missing "dri" directory into a plain "no" instead of an
    // exception.
    std::error_code error;
    if (std::filesystem::exists(dev / "nvidiactl", error)) return true;
    for (std::filesystem::directory_iterator entry(dev / "dri", error), end; !error && entry != end;
         entry.increment(error)) {
        if (entry->path().filename().string().starts_with("renderD")) return true;
    }
    return false;
}

void choose_page_rasterizer(const std::filesystem::path& dev) {
    if (std::getenv(CPU_RENDERING) != nullptr || has_gpu_device(dev)) return;
    ::setenv(CPU_RENDERING, "1", 0);
}

} // namespace tirlo::shell
