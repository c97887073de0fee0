// How the program paints its pages on this machine, for the benchmarks that
// give a bare window the same painter.
import { existsSync, readdirSync } from "node:fs";

// Whether this machine has a GPU device (a render node, or NVIDIA's own
// driver); without one the program paints its pages on the CPU
// (tirlo/src/shell/rasterizer.cpp), while a bare window keeps WebKit's GPU
// painting on the software rasterizer.
export function hasGpuDevice() {
  if (existsSync("/dev/nvidiactl")) return true;
  try {
    return readdirSync("/dev/dri").some((name) => name.startsWith("renderD"));
  } catch {
    return false;
  }
}
