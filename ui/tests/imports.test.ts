// No module of the page imports itself back through others: a cycle makes
// the order in which modules load decide whether a value exists yet.
import { describe, expect, it } from "vitest";

// Every source of the page by its path from this folder, as text.
const SOURCES = import.meta.glob<string>("../src/**/*.{ts,svelte}", {
  query: "?raw",
  import: "default",
  eager: true,
});
const ALIASES: Record<string, string> = { "@tirlo/runtime": "../src/lib/tirlo/runtime.ts" };

/** The path of `relativePath` seen from the file `from`, with "." and ".." folded. */
function join(from: string, relativePath: string): string {
  const parts = from.split("/").slice(0, -1);
  for (const part of relativePath.split("/")) {
    if (part === "..") {
      if (parts.length > 0 && parts[parts.length - 1] !== "..") parts.pop();
      else parts.push("..");
    } else if (part !== ".") parts.push(part);
  }
  return parts.join("/");
}

function resolveImport(from: string, specifier: string): string | null {
  if (ALIASES[specifier]) return ALIASES[specifier];
  if (!specifier.startsWith(".")) return null;
  const base = join(from, specifier);
  for (const candidate of [base, `${base}.ts`, `${base}/index.ts`]) {
    if (candidate in SOURCES) return candidate;
  }
  // Style sheets and other assets load no module.
  if (/\.[a-z]+$/i.test(base) && !/\.(ts|svelte)$/.test(base)) return null;
  throw new Error(`${from}: cannot resolve "${specifier}"`);
}

/**
 * The modules a file loads when it runs; imports of types only load nothing.
 * With `types`, the modules it names at all, types included.
 */
function runtimeImports(text: string, { types = false } = {}): string[] {
  const found: string[] = [];
  const statement = /^\s*(import|export)\s+(type\s+)?([^;]*?)\s*from\s*["']([^"']+)["']/gms;
  for (const match of text.matchAll(statement)) {
    if (match[2] && !types) continue;
    found.push(match[4]);
  }
  for (const match of text.matchAll(/^\s*import\s+["']([^"']+)["']/gm)) found.push(match[1]);
  return found;
}

function graph({ types = false } = {}): Map<string, string[]> {
  const edges = new Map<string, string[]>();
  for (const [file, text] of Object.entries(SOURCES)) {
    const targets = runtimeImports(text, { types })
      .map((specifier) => resolveImport(file, specifier))
      .filter((target): target is string => target !== null);
    edges.set(file, targets);
  }
  return edges;
}

function findCycle(edges: Map<string, string[]>): string[] | null {
  const state = new Map<string, "open" | "done">();
  const path: string[] = [];
  const visit = (node: string): string[] | null => {
    if (state.get(node) === "done") return null;
    if (state.get(node) === "open") return [...path.slice(path.indexOf(node)), node];
    state.set(node, "open");
    path.push(node);
    for (const next of edges.get(node) ?? []) {
      const cycle = visit(next);
      if (cycle) return cycle;
    }
    path.pop();
    state.set(node, "done");
    return null;
  };
  for (const node of edges.keys()) {
    const cycle = visit(node);
    if (cycle) return cycle;
  }
  return null;
}

describe("module imports", () => {
  it("read value imports and skip imports of types", () => {
    const text = [
      'import { a } from "./a";',
      'import type { B } from "./b";',
      'import {\n  c,\n  type C,\n} from "./c";',
      'export { d } from "./d";',
      'export type { E } from "./e";',
      'import "./f.css";',
    ].join("\n");
    expect(runtimeImports(text).sort()).toEqual(["./a", "./c", "./d", "./f.css"]);
    expect(runtimeImports(text, { types: true }).sort()).toEqual(["./a", "./b", "./c", "./d", "./e", "./f.css"]);
  });

  it("find a cycle in a small graph", () => {
    const edges = new Map([
      ["a", ["b"]],
      ["b", ["c"]],
      ["c", ["a"]],
    ]);
    expect(findCycle(edges)).toEqual(["a", "b", "c", "a"]);
    expect(
      findCycle(
        new Map([
          ["a", ["b"]],
          ["b", []],
        ]),
      ),
    ).toBeNull();
  });

  it("resolve relative paths and the runtime alias", () => {
    expect(resolveImport("../src/lib/actions/query.ts", "../state.svelte")).toBe("../src/lib/state.svelte.ts");
    expect(resolveImport("../src/lib/actions/query.ts", "../../generated/bindings")).toBe(
      "../src/generated/bindings.ts",
    );
    expect(resolveImport("../src/main.ts", "./app.css")).toBeNull();
    expect(resolveImport("../src/main.ts", "@tirlo/runtime")).toBe("../src/lib/tirlo/runtime.ts");
    expect(() => resolveImport("../src/main.ts", "./missing")).toThrow("cannot resolve");
  });

  it("form no cycle in the page's sources", () => {
    expect(Object.keys(SOURCES).length).toBeGreaterThan(50);
    expect(findCycle(graph())?.join(" → ") ?? null).toBeNull();
  });

  // Two modules that name each other's types cannot be read one before the
  // other. The generated bindings are left out: the command client types its
  // events by them, and they call the client.
  it("form no cycle through imports of types either, the generated bindings aside", () => {
    const edges = graph({ types: true });
    for (const file of edges.keys()) if (file.startsWith("../src/generated/")) edges.delete(file);
    expect(findCycle(edges)?.join(" → ") ?? null).toBeNull();
  });
});
