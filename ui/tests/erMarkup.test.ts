// The text of the ER diagram's boxes and lines, which both the canvas and
// the image exports draw: names escaped, marks and types per column, the
// selected frame, and dashed lines for guessed relationships.
import { describe, expect, it } from "vitest";
import type { ErTable } from "../src/generated/bindings";
import { boxContent, boxMarkup, edgeContent, escapeXml } from "../src/lib/er/markup";
import { edgeRoute, sizeMap } from "../src/lib/er/layout";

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
