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

// Whether `dri` (the kernel's DRM device folder) holds a render node, the
// device through which a GPU driver renders for user programs. A missing
// folder holds none.
bool has_render_node(const std::filesystem::path& dri);

// Tells WebKit to paint page content on the CPU when `dri` holds no render
// node, unless the environment already chose (WEBKIT_SKIA_ENABLE_CPU_RENDERING
// set to anything). The web processes started later inherit the choice.
// Changes the environment, so it runs before any other thread starts.
void choose_page_rasterizer(const std::filesystem::path& dri = "/dev/dri");

} // namespace tirlo::shell
