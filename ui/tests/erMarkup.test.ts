// The text of the ER diagram's boxes and lines, which both the canvas and
// the image exports draw: names escaped, marks and types per column, the
// selected frame, and dashed lines for guessed relationships; names holding
// characters XML cannot carry, shown visibly, and the SVG document around it.
import { describe, expect, it } from "vitest";
import type { ErTable } from "../src/generated/bindings";
import { boxContent, boxMarkup, edgeContent, edgeMarkup, escapeXml } from "../src/lib/er/markup";
import { diagramBounds, edgeRoute, sizeMap } from "../src/lib/er/layout";
import { renderSvg } from "../src/lib/er/render";
import { visibleText } from "../src/lib/er/visibleText";

const table: ErTable = {
  name: `a<b&"c"`,
  columns: [
    { name: "id", data_type: "INT", nullable: false, pk: true, unique: false },
    { name: "user_id", data_type: "INT", nullable: true, pk: false, unique: false },
    { name: "email", data_type: "VARCHAR(255)", nullable: false, pk: false, unique: true },
  ],
};
const marks: Record<string, string> = { id: "PK", user_id: "fk?", email: "UQ" };
const mark = (_t: string, c: { name: string }) => marks[c.name] ?? "";
const size = { width: 200, height: 104 };

describe("ER markup", () => {
  it("escapes what a name may hold", () => {
    expect(escapeXml(`<a href="x">&amp;</a>`)).toBe("&lt;a href=&quot;x&quot;&gt;&amp;amp;&lt;/a&gt;");
  });

  it("writes a box's name, tooltip, and each column with its mark and type", () => {
    const live = boxContent(table, size, mark, false, true);
    expect(live).toContain("<title>a&lt;b&amp;&quot;c&quot; — double-click to open</title>");
    expect(live).toContain('stroke="var(--border)" stroke-width="1"');
    const texts = [...live.matchAll(/<text[^>]*>([^<]*)<\/text>/g)].map((m) => m[1]);
    expect(texts).toEqual([
      "a&lt;b&amp;&quot;c&quot;",
      "PK",
      "id",
      "INT",
      "fk?",
      "user_id",
      "INT?",
      "UQ",
      "email",
      "VARCHAR(255)",
    ]);
    expect(live).toMatch(/y="47"[^>]*fill="var\(--key\)">PK</);
    expect(live).toMatch(/font-weight="600"[^>]*>id</);
    const pasted = boxContent(table, size, mark, true, false);
    expect(pasted).toContain(`<title>a&lt;b&amp;&quot;c&quot;</title>`);
    expect(pasted).toContain('stroke="var(--accent)" stroke-width="2"');
    expect(boxMarkup(table, { x: 5, y: 6 }, size, mark, true)).toMatch(
      /^<g data-testid="er-box" data-table="a&lt;b&amp;&quot;c&quot;" transform="translate\(5,6\)" opacity="1">/,
    );
  });

  it.each([
    [false, "var(--accent)", ""],
    [true, "var(--text-dim)", ' stroke-dasharray="5 4"'],
  ])("draws a line (guessed %s) in its colour with both end marks", (inferred, color, dash) => {
    const users: ErTable = { name: "users", columns: [table.columns[0]] };
    const orders: ErTable = { name: "orders", columns: [table.columns[0], table.columns[1]] };
    const edge = { table: "orders", column: "user_id", ref_table: "users", ref_column: "id", inferred };
    const byName = new Map([users, orders].map((t) => [t.name, t]));
    const route = edgeRoute(
      edge,
      byName,
      { users: { x: 0, y: 0 }, orders: { x: 600, y: 0 } },
      sizeMap([users, orders]),
    )!;
    const svg = edgeContent(edge, route, { parent: "zeroOrOne", child: "many" });
    expect(svg).toContain(`<path d="${route.d}" fill="none" stroke="${color}" stroke-width="1.5"${dash}/>`);
    expect(svg.match(/<circle /g)).toHaveLength(2);
    expect(svg).toContain(
      inferred ? "(inferred from naming — not a declared foreign key)" : "orders.user_id → users.id</title>",
    );
  });
});

// The characters XML 1.0 lets a document hold (its production Char); no
// escape brings in any other.
const XML_CHARS = /^[\t\n\r\u0020-\uD7FF\uE000-\uFFFD\u{10000}-\u{10FFFF}]*$/u;

// Every C0 control, which MariaDB takes in a name, and the two noncharacters it takes too.
const C0 = Array.from({ length: 32 }, (_, i) => String.fromCharCode(i)).join("");
const PICTURES = Array.from({ length: 32 }, (_, i) => String.fromCharCode(0x2400 + i)).join("");

describe("names XML cannot carry", () => {
  it.each([
    ["every C0 control", C0, PICTURES],
    ["ESC, BEL and BS among letters", "a\x1Bb\x07c\x08d", "a\u241Bb\u2407c\u2408d"],
    ["the noncharacters", "x\uFFFEy\uFFFFz", "x\uFFFDy\uFFFDz"],
    ["a lone high and a lone low surrogate", "a\uD800b\uDC00", "a\uFFFDb\uFFFD"],
    ["a surrogate pair (one character)", "a\u{1F600}b", "a\u{1F600}b"],
    ["DEL, a C1 control and U+FFFD, which XML carries", "\x7F\x85\uFFFD", "\x7F\x85\uFFFD"],
    ["markup characters (escaped later)", `<a href="x">&</a>`, `<a href="x">&</a>`],
  ])("shows %s", (_what, name, shown) => {
    expect(visibleText(name)).toBe(shown);
    expect(visibleText(name)).toHaveLength(name.length);
  });

  it("writes an SVG of only XML characters, each name shown alike in text, tooltip and attribute", () => {
    const names = [`esc\x1B<&"'>`, `all${C0}`, "nc\uFFFE\uFFFF", "half\uD800"];
    const tables: ErTable[] = names.map((name) => ({
      name,
      columns: [
        { name: "id", data_type: "INT", nullable: false, pk: true, unique: false },
        { name: `${name}_id`, data_type: "ENUM('a\x1Bb','\x07')", nullable: true, pk: false, unique: false },
      ],
    }));
    const sizes = sizeMap(tables);
    const pos = Object.fromEntries(names.map((n, i) => [n, { x: 300 * i, y: 0 }]));
    const byName = new Map(tables.map((t) => [t.name, t]));
    const edge = { table: names[1], column: `${names[0]}_id`, ref_table: names[0], ref_column: "id" };
    tables[1].columns[1].name = edge.column;
    const route = edgeRoute(edge, byName, pos, sizes)!;
    const content =
      edgeMarkup(edge, route, { parent: "zeroOrOne", child: "many" }) +
      tables.map((t) => boxMarkup(t, pos[t.name], sizes.get(t.name)!, () => "", true)).join("");
    const style = { getPropertyValue: (v: string) => (v === "--bg" ? "#101010" : "#abcdef") } as CSSStyleDeclaration;
    const svg = renderSvg(content, diagramBounds(pos, sizes), style);

    expect(svg).toMatch(XML_CHARS);
    expect(svg).not.toMatch(/&#/);
    const shown = escapeXml(names[1]);
    expect(shown).toBe(`all${PICTURES}`);
    expect(svg).toContain(`data-table="${shown}"`);
    expect(svg).toContain(`>${shown}</text>`);
    expect(svg).toContain(`<title>${shown} — double-click to open</title>`);
    expect(svg).toContain(
      `<title>${shown}.esc\u241B&lt;&amp;&quot;'&gt;_id → esc\u241B&lt;&amp;&quot;'&gt;.id</title>`,
    );
    expect(svg).toContain(`>ENUM('a\u241Bb','\u2407')?</text>`);
    expect(svg).toContain(`data-table="nc\uFFFD\uFFFD"`);
    expect(svg).toContain(`data-table="half\uFFFD"`);
  });

  it("puts the theme's colours in place of the style variables, but leaves a name that reads like one", () => {
    const t: ErTable = { name: "var(--bg)", columns: [] };
    const content = boxMarkup(t, { x: 0, y: 0 }, { width: 180, height: 60 }, () => "", false);
    const style = { getPropertyValue: (v: string) => (v === "--bg" ? " #101010 " : v === "--panel" ? "" : "#abcdef") };
    const svg = renderSvg(content, { x: -80, y: -20, width: 340, height: 100 }, style as CSSStyleDeclaration);
    expect(svg).not.toContain('"var(--');
    expect(svg).toContain('<rect x="-80" y="-20" width="340" height="100" fill="#101010"/>');
    expect(svg).toContain('fill="#888" stroke="#abcdef"');
    expect(svg).toContain(">var(--bg)</text>");
    expect(svg).toContain("<title>var(--bg)</title>");
  });
});
