// How the web view paints page content on this machine. WebKit paints with
// the GPU through GL wherever GL works. Where the only GL is Mesa's software
// rasterizer (a machine without a GPU driver: a virtual machine, a remote or
// headless desktop), that path runs every shader on the CPU through an
// LLVM-compiled pipeline and keeps compiled shaders, glyph atlases and
// textures in the web process: tens of megabytes more than painting the same
// content on the CPU directly, for no gain in speed.
#pragma once

#include <filesystem>

namespace tirlo::shell {

// Whether `dev` (the device folder) holds a device through which a GPU
// driver renders for user programs: a DRM render node in its "dri" folder,
// or the control device of NVIDIA's own driver, which renders without one.
// A missing folder holds none.
bool has_gpu_device(const std::filesystem::path& dev);

// Tells WebKit to paint page content on the CPU when `dev` holds no GPU
// device, unless the environment already chose
// (WEBKIT_SKIA_ENABLE_CPU_RENDERING set to anything). The web processes
// started later inherit the choice. Changes the environment, so it runs
// before any other thread starts.
void choose_page_rasterizer(const std::filesystem::path& dev = "/dev");

} // namespace tirlo::shell
