// The groups behind `actions`: no two offer the same operation, the facade
// offers exactly their union, and that holds whichever group loads first, as
// it does when a unit test or a sibling group imports one directly.
import { describe, expect, it, vi } from "vitest";

const modules = import.meta.glob<Record<string, unknown>>("../src/lib/actions/*.ts");
const groupPaths = Object.keys(modules)
  .filter((path) => !path.endsWith("/index.ts"))
  .sort();

/** The operations a group module offers: the methods of its one `…Actions` object. */
function operations(exports: Record<string, unknown>): string[] {
  const groups = Object.entries(exports).filter(([name]) => name.endsWith("Actions"));
  expect(groups).toHaveLength(1);
  return Object.keys(groups[0][1] as object);
}

async function facadeNames(): Promise<string[]> {
  const { actions } = await import("../src/lib/actions/index");
  return Object.keys(actions).sort();
}

describe("action groups", () => {
  it("offer each operation name once, and the facade offers all of them", async () => {
    vi.resetModules();
    const owner = new Map<string, string>();
    const clashes: string[] = [];
    for (const path of groupPaths) {
      for (const name of operations(await modules[path]())) {
        const first = owner.get(name);
        if (first !== undefined) clashes.push(`${name} in ${first} and ${path}`);
        owner.set(name, path);
      }
    }
    expect(clashes).toEqual([]);
    expect(await facadeNames()).toEqual([...owner.keys()].sort());
  });

  it.each(groupPaths)("%s loads first, and the facade still holds every group", async (path) => {
    vi.resetModules();
    const all: string[] = [];
    for (const each of groupPaths) all.push(...operations(await modules[each]()));

    vi.resetModules();
    const own = operations(await modules[path]());
    const names = await facadeNames();
    expect(names).toEqual(expect.arrayContaining(own));
    // A group caught in an import cycle is still unset when the facade merges
    // it, and its operations would silently be missing.
    expect(names).toEqual(all.sort());
  });
});
