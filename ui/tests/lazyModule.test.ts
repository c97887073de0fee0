import { describe, expect, it, vi } from "vitest";
import { lazyModule } from "../src/lib/lazyModule";

describe("lazyModule", () => {
  it("imports nothing until asked, then once for every caller", async () => {
    const importer = vi.fn(async () => ({ name: "editor" }));
    const lazy = lazyModule(importer);
    expect(importer).not.toHaveBeenCalled();
    expect(lazy.loaded).toBeUndefined();
    const [a, b] = await Promise.all([lazy.load(), lazy.load()]);
    expect(a).toBe(b);
    expect(await lazy.load()).toBe(a);
    expect(lazy.loaded).toBe(a);
    expect(importer).toHaveBeenCalledTimes(1);
  });

  it("passes a failed load on and tries again on the next", async () => {
    const importer = vi
      .fn<() => Promise<string>>()
      .mockRejectedValueOnce(new Error("chunk missing"))
      .mockResolvedValueOnce("module");
    const lazy = lazyModule(importer);
    await expect(lazy.load()).rejects.toThrow("chunk missing");
    expect(lazy.loaded).toBeUndefined();
    expect(await lazy.load()).toBe("module");
    expect(importer).toHaveBeenCalledTimes(2);
  });
});
