// The sidebar on a database of 5,000 tables: only the rows in and near the
// view are drawn, the filter still reaches the last table, and the keys move
// the focus through rows that are not drawn, scrolling them into view.
import { beforeEach, describe, expect, it } from "vitest";
import { render } from "svelte/server";
import Sidebar from "../src/components/window/Sidebar.svelte";
import { appState } from "../src/lib/state.svelte";
import { heldList } from "../src/lib/catalogue";
import { newConnectionDefaults } from "../src/lib/shared";
import { DRAW_MARGIN, SidebarView, TYPE_AHEAD_MS } from "../src/lib/sidebarView.svelte";
import type { FlatTree, ItemRow, TreeRow } from "../src/lib/sidebarTree";

const TABLES = 5000;
const name = (i: number) => `table_${String(i).padStart(4, "0")}`;
const VIEW_HEIGHT = 600;
const TREE_TOP = 80;

beforeEach(() => {
  const objects = heldList(
    Array.from({ length: TABLES }, (_, i) => ({ name: name(i), kind: "table", row_estimate: i })),
  );
  appState.connections = [{ ...newConnectionDefaults(), id: "big", name: "Big", connected: true, databases: ["erp"] }];
  appState.saved = [];
  appState.tree = { big: { open: true, dbs: { erp: { open: true, objects, loading: false } } } };
  appState.objects = objects;
});

/** A view as the sidebar holds it, sized. (Outside a page its derived values are worked out at every read.) */
function sized(): SidebarView {
  const view = new SidebarView();
  view.viewHeight = VIEW_HEIGHT;
  view.treeTop = TREE_TOP;
  return view;
}

const objectNames = (rows: TreeRow[]) => rows.flatMap((r) => (r.kind === "object" ? [r.obj.name] : []));
const rowsOf = (flat: FlatTree) => Array.from({ length: flat.count }, (_, i) => flat.row(i));
const rowOf = (flat: FlatTree, key: string) => flat.row(flat.indexOf(key)!) as ItemRow;
const keyOfTable = (flat: FlatTree, table: string) =>
  rowsOf(flat).find((r) => r.kind === "object" && r.obj.name === table)!.key;
const press = (key: string) => ({ key, shiftKey: false, ctrlKey: false, metaKey: false, altKey: false });

/** Whether the row lies wholly inside the part of the sidebar on show. */
function onScreen(view: SidebarView, flat: FlatTree, key: string): boolean {
  const row = rowOf(flat, key);
  const top = TREE_TOP + row.top;
  return top >= view.scrollTop && top + row.height <= view.scrollTop + view.viewHeight;
}

// Outside a page every read of a derived value lays the 5,000 rows out
// again, which a machine busy with other work can make slow; the bound of
// every case allows for it.
describe("the sidebar's list of 5,000 tables", () => {
  it("draws only the rows in and near the view, wherever it is scrolled", () => {
    const view = sized();
    const flat = view.flat;
    expect(flat.count).toBe(TABLES + 3);
    const most = Math.ceil((VIEW_HEIGHT + 2 * DRAW_MARGIN) / 22) + 2;
    for (const scrollTop of [0, flat.height / 2, flat.height]) {
      view.scrollTop = scrollTop;
      const drawn = view.drawn.map((r) => r.key);
      expect(drawn.length).toBeLessThanOrEqual(most);
      // Every row that meets the view is among them.
      const meeting = rowsOf(flat).filter(
        (r) => TREE_TOP + r.top + r.height > scrollTop && TREE_TOP + r.top < scrollTop + VIEW_HEIGHT,
      );
      expect(meeting.length).toBeGreaterThan(0);
      expect(drawn).toEqual(expect.arrayContaining(meeting.map((r) => r.key)));
    }
    expect(objectNames(view.drawn)).toContain(name(TABLES - 1));
  });

  it("finds the last table with the filter", () => {
    const view = sized();
    view.filterText = `  ${name(TABLES - 1).toUpperCase()} `;
    expect(objectNames(view.drawn)).toEqual([name(TABLES - 1)]);
    view.filterText = "_49";
    expect(objectNames(rowsOf(view.flat))).toHaveLength(100);
    expect(objectNames(rowsOf(view.flat)).at(-1)).toBe(name(TABLES - 1));
  });

  it("moves the focus by key to rows that are not drawn, and scrolls each into view", () => {
    const view = sized();
    const flat = view.flat;
    view.focusKey = keyOfTable(flat, name(0));
    expect(objectNames(view.drawn)).not.toContain(name(TABLES - 1));

    const end = view.press(press("End"), 0);
    expect(end).toEqual({ kind: "focus", key: keyOfTable(flat, name(TABLES - 1)) });
    expect(view.focusKey).toBe(keyOfTable(flat, name(TABLES - 1)));
    expect(onScreen(view, flat, view.focusKey!)).toBe(true);
    expect(objectNames(view.drawn)).toContain(name(TABLES - 1));

    view.press(press("ArrowUp"), 0);
    expect(rowOf(flat, view.focusKey!)).toMatchObject({ obj: { name: name(TABLES - 2) } });

    // Type-ahead jumps across the list too.
    for (const c of "table_2500") view.press(press(c), 1000);
    expect(rowOf(flat, view.focusKey!)).toMatchObject({ obj: { name: name(2500) } });
    expect(onScreen(view, flat, view.focusKey!)).toBe(true);
    // After a pause the letters start again.
    view.press(press("t"), 1000 + TYPE_AHEAD_MS + 1);
    expect(rowOf(flat, view.focusKey!)).toMatchObject({ obj: { name: name(2501) } });

    view.press(press("Home"), 5000);
    expect(rowOf(flat, view.focusKey!)).toMatchObject({ kind: "conn" });
    expect(view.scrollTop).toBe(TREE_TOP);
  });

  it("keeps the focused row in the page while the list is scrolled away from it", () => {
    const view = sized();
    const flat = view.flat;
    const first = keyOfTable(flat, name(0));
    view.focusKey = first;
    view.scrollTop = flat.height;
    const drawn = view.drawn;
    // It stays in list order, before the rows in view.
    expect(drawn[0].key).toBe(first);
    expect(drawn.at(-1)!.key).toBe(keyOfTable(flat, name(TABLES - 1)));
  });

  it("falls back to the first item for the tab stop when the focused one is filtered away", () => {
    const view = sized();
    view.focusKey = keyOfTable(view.flat, name(10));
    view.filterText = "zzz";
    expect(view.tabStop).toBe(view.flat.row(0).key);
  });

  it("renders only the drawn rows into the page, each as a tree item that tells its place", () => {
    const { body } = render(Sidebar);
    const items = body.match(/data-testid="object-row"/g) ?? [];
    expect(items.length).toBeGreaterThan(0);
    expect(items.length).toBeLessThan(60);
    expect(body).toContain('role="tree"');
    expect(body).toContain(`aria-setsize="${TABLES}"`);
    expect(body).toContain('aria-level="3"');
    // The tree is as tall as all its rows, so the scroll bar covers the whole list.
    const height = sized().flat.height;
    expect(body).toMatch(new RegExp(`role="tree"[^>]*style="height: ${height}px`));
    // One tab stop for the whole tree.
    expect(body.match(/tabindex="0"/g)).toHaveLength(1);
  });
});
