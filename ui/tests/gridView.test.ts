// What the result views draw, rendered on the server side of the component
// framework (no scrolling or clicks: those rules are tested as functions).
import { describe, expect, it } from "vitest";
import { render } from "svelte/server";
import ResultGrid from "../src/components/grid/ResultGrid.svelte";
import Chart from "../src/components/grid/Chart.svelte";
import ExportMenu from "../src/components/grid/ExportMenu.svelte";
import type { Cell } from "../src/lib/grid/cells";

function dom(html: string): { bodyRows: string[]; spacers: number[] } {
  const body = html.slice(html.indexOf("<tbody"), html.indexOf("</tbody>"));
  const bodyRows = body.split("<tr").slice(1);
  const spacers = [...body.matchAll(/class="spacer[^"]*"[^>]*><td[^>]*style="height: (\d+)px;?"/g)].map((m) =>
    Number(m[1]),
  );
  return { bodyRows, spacers };
}

/** The opening tag of the data cell whose tooltip is the given text. */
function cellTag(rowHtml: string, title: string): string {
  return rowHtml.match(new RegExp(`<td[^>]*title="${title}"[^>]*>`))?.[0] ?? "";
}

describe("ResultGrid", () => {
  it("draws only the header for no rows", () => {
    const { body } = render(ResultGrid, { props: { columns: ["a", "b"], columnTypes: ["INT", "TEXT"], rows: [] } });
    expect(body).toContain("Click to sort");
    expect(body).toContain("INT");
    expect(dom(body).bodyRows).toHaveLength(0);
  });

  it("draws the rows of the first window and one spacer for the rest", () => {
    const rows: Cell[][] = Array.from({ length: 10_000 }, (_, i) => [String(i + 1), i % 2 ? null : "x"]);
    const { body } = render(ResultGrid, { props: { columns: ["id", "v"], rows } });
    const { bodyRows, spacers } = dom(body);
    expect(spacers).toEqual([(10_000 - 32) * 26]);
    expect(bodyRows).toHaveLength(33);
    expect(bodyRows[0].replaceAll(/<!--[^>]*-->/g, "")).toContain(">1</td>");
    expect(bodyRows[1]).toContain('title="NULL"');
    expect(body).not.toContain("Delete row");
  });

  it("right-aligns the columns of number types, in loaded and new rows, and names every header's sort", () => {
    const { body } = render(ResultGrid, {
      props: {
        columns: ["id", "name", "price"],
        columnTypes: ["BIGINT UNSIGNED", "VARCHAR", "Nullable(Decimal(10, 2))"],
        rows: [["1", "tea", "2.50"]],
        inserts: [{ __tmp: "t1", values: { id: "2", name: "cake" } }],
      },
    });
    const [inserted, loaded] = dom(body).bodyRows;
    const aligned = (row: string, title: string) => /class="[^"]*\bnumber\b/.test(cellTag(row, title));
    expect([aligned(loaded, "1"), aligned(loaded, "tea"), aligned(loaded, "2.50")]).toEqual([true, false, true]);
    expect([aligned(inserted, "2"), aligned(inserted, "cake")]).toEqual([true, false]);
    expect(body.match(/aria-sort="none"/g)).toHaveLength(3);
    expect(body).toContain('role="grid"');
  });

  it("offers deletion and edits only on rows with a key, and marks pending changes", () => {
    const rows: Cell[][] = [
      ["1", "a", "7"],
      [null, "b", null],
      ["3", "c", "9"],
    ];
    const { body } = render(ResultGrid, {
      props: {
        columns: ["id", "name", "owner"],
        rows,
        editable: true,
        pkColumn: "id",
        edits: { "1": { name: "changed" }, "3": { name: null } },
        deletes: ["3"],
        fkColumns: { owner: { ref_table: "users", ref_column: "id" } },
        inserts: [{ __tmp: "t1", values: { name: "fresh" } }],
      },
    });
    const { bodyRows } = dom(body);
    const [inserted, first, keyless, third] = bodyRows;
    expect(inserted).toContain('title="Remove"');
    expect(inserted).toContain("fresh");
    expect(first).toContain('title="Delete row"');
    expect(cellTag(first, "changed")).toContain("edited");
    expect(cellTag(first, "a")).toBe("");
    expect(first).toContain('title="Go to users.id"');
    // A row without a key shows its position and nothing to delete.
    expect(keyless).not.toContain("Delete row");
    expect(keyless.replaceAll(/<!--[^>]*-->/g, "")).toMatch(/class="num[^"]*">2<\/td>/);
    expect(keyless).not.toContain("Go to users.id");
    expect(third).toContain("deleted");
    expect(third).toContain('title="Undo delete"');
    expect(cellTag(third, "NULL")).toMatch(/edited/);
    expect(cellTag(third, "NULL")).toMatch(/null/);
    expect(body).toContain(">PK<");
  });

  it("names rows by the keys the host gives, not by their key cells", () => {
    // On SQLite the integer 10 and the text '10' are two keys that show alike.
    const { body } = render(ResultGrid, {
      props: {
        columns: ["k", "v"],
        rows: [
          ["10", "int"],
          ["10", "text"],
          [null, "none"],
        ],
        rowKeys: ["10", "'10'", null],
        editable: true,
        pkColumn: "k",
        edits: { "'10'": { v: "changed" } },
        deletes: ["10"],
      },
    });
    const [integer, text, keyless] = dom(body).bodyRows;
    expect(integer).toContain('title="Undo delete"');
    expect(cellTag(integer, "int")).not.toContain("edited");
    expect(text).toContain('title="Delete row"');
    expect(cellTag(text, "changed")).toContain("edited");
    expect(keyless).not.toContain("Delete row");
  });

  it("edits rows by the host's keys where the key column is not shown", () => {
    // A key the table hides from SELECT * comes only as the rows' keys.
    const props = {
      columns: ["name"],
      rows: [["a"], ["b"], ["c"]],
      editable: true,
      pkColumn: "id",
      edits: { "9": { name: "changed" } },
      deletes: ["7"],
    };
    const { body } = render(ResultGrid, { props: { ...props, rowKeys: ["7", "9", null] } });
    const [deleted, edited, keyless] = dom(body).bodyRows;
    expect(deleted).toContain('title="Undo delete"');
    expect(edited).toContain('title="Delete row"');
    expect(cellTag(edited, "changed")).toContain("edited");
    expect(keyless).not.toContain("Delete row");
    expect(body).not.toContain(">PK<");
    // Without them no row can be named, so none is offered for editing.
    expect(render(ResultGrid, { props }).body).not.toContain("Delete row");
  });
});

describe("Chart", () => {
  it("asks for a numeric series when there is none", () => {
    const { body } = render(Chart, { props: { columns: ["a", "b"], rows: [["x", "y"]] } });
    expect(body).toContain("no numeric columns");
    expect(body).toContain("Pick at least one numeric series to plot.");
    expect(body).not.toContain("Aggregate in the database");
  });

  it("offers grouping in the database only with a source", () => {
    const { body } = render(Chart, {
      props: { columns: ["a", "n"], rows: [["x", "1"]], source: { kind: "table", database: "d", table: "t" } },
    });
    expect(body).toContain("Aggregate in the database");
    expect(body).toContain('title="Group in the database instead of charting the rows already loaded"');
  });
});

describe("ExportMenu", () => {
  it.each([
    [[], true],
    [[["1"]], false],
  ])("with %j rows the button is disabled: %s", (rows, disabled) => {
    const { body } = render(ExportMenu, { props: { table: "result", columns: ["a"], rows } });
    expect(body).toContain("Export ▾");
    expect(/<button[^>]*disabled/.test(body)).toBe(disabled);
  });
});
