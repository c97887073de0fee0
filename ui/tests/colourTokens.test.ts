// The style sheet's colours: the light theme sets every colour the dark one
// does, and every variable a screen reads is declared somewhere, so that no
// colour falls back to nothing in one theme or for a misspelt name.
import { describe, expect, it } from "vitest";
import appCss from "../src/app.css?raw";

const SOURCES = import.meta.glob<string>("../src/**/*.{ts,svelte,css}", {
  query: "?raw",
  import: "default",
  eager: true,
});

/** The custom properties declared in the rule whose selector is exactly `selector`. */
function declaredIn(css: string, selector: string): string[] {
  const at = css.indexOf(`\n${selector} {`);
  if (at < 0) throw new Error(`no rule ${selector}`);
  const body = css.slice(css.indexOf("{", at) + 1, css.indexOf("\n}", at));
  return [...body.matchAll(/^\s*(--[\w-]+)\s*:/gm)].map((m) => m[1]);
}

describe("colour tokens", () => {
  it("are set again, every one, by the light theme", () => {
    const dark = declaredIn(appCss, ":root");
    expect(dark).toContain("--amber");
    expect(declaredIn(appCss, ':root[data-theme="light"]')).toEqual(dark);
  });

  it("that a screen reads are declared, in the style sheet or by a component", () => {
    const declared = new Set<string>();
    const read = new Map<string, string>();
    for (const [file, text] of Object.entries(SOURCES)) {
      for (const m of text.matchAll(/(?:^|[\s;{(])(--[\w-]+)\s*:/gm)) declared.add(m[1]);
      for (const m of text.matchAll(/style:(--[\w-]+)=/g)) declared.add(m[1]);
      for (const m of text.matchAll(/var\(\s*(--[\w-]+)/g)) read.set(m[1], file);
    }
    const missing = [...read].filter(([name]) => !declared.has(name)).map(([name, file]) => `${name} in ${file}`);
    expect(missing).toEqual([]);
  });
});
