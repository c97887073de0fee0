// An ER tab's view on the real state object, with the back end played by a
// mocked command client: loading with and without a saved layout, when the
// layout is saved, box drags, re-drawing pasted SQL, and the exports.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../src/generated/bindings", () => ({
  api: {
    er_model: vi.fn(),
    er_layout: vi.fn(),
    save_er_layout: vi.fn(),
    parse_ddl: vi.fn(),
    save_diagram: vi.fn(),
  },
}));

import { api, type DdlDiagram, type ErModel, type ErTable } from "../src/generated/bindings";
import { appState, type ErTab } from "../src/lib/state.svelte";
import { actions } from "../src/lib/actions/index";
import { openOnShop } from "./shopWindow";
import {
  BOX_BATCH,
  ErView,
  MAX_BOX_BATCH,
  MIN_BOX_BATCH,
  QUICK_FRAME_MS,
  SAVE_DELAY_MS,
  SLOW_FRAME_MS,
} from "../src/lib/er/view.svelte";

const mocked = vi.mocked(api);

const t = (name: string, ...cols: string[]): ErTable => ({
  name,
  columns: cols.map((c) => ({ name: c, data_type: "INT", nullable: false, pk: c === "id", unique: false })),
});
const model: ErModel = {
  tables: [t("users", "id"), t("orders", "id", "user_id"), t("notes", "id", "author_id")],
  edges: [
    { table: "orders", column: "user_id", ref_table: "users", ref_column: "id" },
    { table: "", column: "x", ref_table: "users", ref_column: "id" },
  ],
};

const liveTab = (): ErTab => ({ id: "er000001", kind: "er", title: "ER: shop", db: "shop" });
const ddlTab = (): ErTab => ({
  id: "er000002",
  kind: "er",
  title: "ER: pasted SQL",
  source: "ddl",
  ddl: "",
  dialect: "auto",
});
const diagram = (m: ErModel): DdlDiagram => ({
  model: m,
  dialect: "mysql",
  statements: m.tables.length,
  skipped: 0,
  first_error: null,
});

beforeEach(() => {
  vi.resetAllMocks();
  openOnShop();
  mocked.er_model.mockResolvedValue(model);
  mocked.er_layout.mockResolvedValue("");
  mocked.save_er_layout.mockResolvedValue(null);
});

afterEach(() => {
  vi.useRealTimers();
});

describe("a live diagram", () => {
  it("loads the model, drops edges without a table and saves nothing by opening", async () => {
    vi.useFakeTimers();
    const view = new ErView(liveTab());
    await view.show();
    expect(mocked.er_model).toHaveBeenCalledWith("c1", "shop");
    expect(mocked.er_layout).toHaveBeenCalledWith("c1", "shop");
    expect(view.loading).toBe(false);
    expect(view.declared).toHaveLength(1);
    expect(view.inferred).toEqual([]);
    expect(Object.keys(view.pos).sort()).toEqual(["notes", "orders", "users"]);
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS * 3);
    expect(mocked.save_er_layout).not.toHaveBeenCalled();
  });

  it("takes the saved settings and the positions of tables that still exist", async () => {
    mocked.er_layout.mockResolvedValue(
      JSON.stringify({
        v: 1,
        direction: "TB",
        spacing: "spacious",
        showInferred: false,
        pos: { users: { x: 900, y: 40 }, gone: { x: 1, y: 1 }, orders: { x: "5", y: 5 } },
      }),
    );
    const view = new ErView(liveTab());
    await view.show();
    expect([view.direction, view.spacing, view.showInferred]).toEqual(["TB", "spacious", false]);
    expect(view.pos.users).toEqual({ x: 900, y: 40 });
    expect(view.pos.gone).toBeUndefined();
    expect(view.pos.orders.x).not.toBe("5");
  });

  it.each([
    ["a failing layout read", () => mocked.er_layout.mockRejectedValue(new Error("store down"))],
    ["a foreign layout", () => mocked.er_layout.mockResolvedValue('{"v":2,"direction":"TB"}')],
    ["a layout that is no JSON", () => mocked.er_layout.mockResolvedValue("not json")],
  ])("falls back to the default settings on %s", async (_n, arrange) => {
    arrange();
    const view = new ErView(liveTab());
    await view.show();
    expect(view.error).toBe("");
    expect([view.direction, view.spacing, view.showInferred]).toEqual(["LR", "comfortable", true]);
    expect(view.tables).toHaveLength(3);
  });

  it("shows the model's failure and stops loading", async () => {
    mocked.er_model.mockRejectedValue(new Error("Unknown database 'shop'"));
    const view = new ErView(liveTab());
    await view.show();
    expect(view.error).toBe("Unknown database 'shop'");
    expect(view.loading).toBe(false);
  });

  it("says so without an active connection", async () => {
    appState.activeId = null;
    const view = new ErView(liveTab());
    await view.show();
    expect(view.error).toBe("No active connection.");
    expect(mocked.er_model).not.toHaveBeenCalled();
  });

  it("saves once, 400 ms after the last of several drags", async () => {
    vi.useFakeTimers();
    const view = new ErView(liveTab());
    await view.show();
    view.zoom = 2;
    const start = { ...view.pos.users };
    for (const dx of [10, 20, 30]) {
      view.pressBox("users", { x: 0, y: 0 });
      view.move({ x: dx, y: 0 });
      view.release();
      await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS - 1);
    }
    expect(mocked.save_er_layout).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(mocked.save_er_layout).toHaveBeenCalledTimes(1);
    const [id, db, text] = mocked.save_er_layout.mock.calls[0];
    expect([id, db]).toEqual(["c1", "shop"]);
    // Three drags of 10, 20 and 30 screen pixels at zoom 2: 30 diagram units.
    expect(JSON.parse(text).pos.users).toEqual({ x: start.x + 30, y: start.y });
    expect(view.selected).toBeNull();
  });

  it("selects on a press that moves by at most 2 units, keeping the small move", async () => {
    vi.useFakeTimers();
    const view = new ErView(liveTab());
    await view.show();
    view.zoom = 1;
    const start = { ...view.pos.orders };
    view.pressBox("orders", { x: 0, y: 0 });
    view.move({ x: 1, y: 1 });
    view.release();
    expect(view.selected).toBe("orders");
    expect(view.pos.orders).toEqual({ x: start.x + 1, y: start.y + 1 });
    view.pressBox("orders", { x: 0, y: 0 });
    view.release();
    expect(view.selected).toBeNull();
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS * 2);
    expect(mocked.save_er_layout).not.toHaveBeenCalled();

    await view.setShowInferred(false);
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS);
    expect(JSON.parse(mocked.save_er_layout.mock.calls[0][2]).showInferred).toBe(false);
  });

  it("ignores a failing save", async () => {
    vi.useFakeTimers();
    mocked.save_er_layout.mockRejectedValue(new Error("That layout is too large to store."));
    const view = new ErView(liveTab());
    await view.show();
    await view.relayout();
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS);
    expect(view.error).toBe("");
    expect(appState.error).toBe("");
  });
});

describe("a pasted-SQL diagram", () => {
  const first: ErModel = { tables: [t("users", "id"), t("orders", "id", "user_id")], edges: [] };
  const second: ErModel = {
    tables: [t("users", "id"), t("orders", "id", "user_id"), t("items", "id", "order_id")],
    edges: [],
  };

  it("keeps placed boxes on a re-draw and lays out only new ones; Arrange discards them", async () => {
    const tab = ddlTab();
    const view = new ErView(tab);
    await view.show();
    expect(mocked.parse_ddl).not.toHaveBeenCalled();
    mocked.parse_ddl.mockResolvedValue(diagram(first));
    view.ddlText = "CREATE TABLE users (id INT PRIMARY KEY);";
    view.dialect = "mysql";
    await view.draw();
    expect(mocked.parse_ddl).toHaveBeenCalledWith("mysql", "CREATE TABLE users (id INT PRIMARY KEY);");
    expect([tab.ddl, tab.dialect]).toEqual(["CREATE TABLE users (id INT PRIMARY KEY);", "mysql"]);
    view.pressBox("users", { x: 0, y: 0 });
    view.move({ x: 5000, y: 0 });
    view.release();
    const placed = { ...view.pos.users };

    mocked.parse_ddl.mockResolvedValue(diagram(second));
    await view.draw();
    expect(view.pos.users).toEqual(placed);
    expect(view.pos.items).toBeDefined();
    expect((tab.layout as { pos: Record<string, unknown> }).pos.users).toEqual(placed);

    await view.relayout();
    expect(view.pos.users.x).toBeLessThan(placed.x - 1000);
  });

  it("comes back with its positions and settings when shown again", async () => {
    const tab = ddlTab();
    const view = new ErView(tab);
    await view.show();
    mocked.parse_ddl.mockResolvedValue(diagram(first));
    view.ddlText = "x";
    await view.draw();
    await view.setDirection("TB");
    view.pressBox("orders", { x: 0, y: 0 });
    view.move({ x: 0, y: 777 });
    view.release();
    const placed = { ...view.pos.orders };

    const again = new ErView(tab);
    await again.show();
    expect(again.direction).toBe("TB");
    expect(again.pos.orders).toEqual(placed);
    expect(again.panelShown).toBe(false);
    expect(mocked.save_er_layout).not.toHaveBeenCalled();
  });

  it("shows a parse failure and keeps the previous diagram", async () => {
    const view = new ErView(ddlTab());
    mocked.parse_ddl.mockResolvedValueOnce(diagram(first));
    view.ddlText = "x";
    await view.draw();
    mocked.parse_ddl.mockRejectedValueOnce(new Error("No CREATE TABLE statement could be read."));
    await view.draw();
    expect(view.error).toBe("No CREATE TABLE statement could be read.");
    expect(view.tables).toHaveLength(2);
    expect(view.reading).toBe(false);
  });
});

describe("what is drawn", () => {
  // users far left, orders far right, notes below both; orders → users crosses the middle.
  async function spreadView() {
    const view = new ErView(liveTab());
    await view.show();
    view.pos = { users: { x: -5000, y: 0 }, orders: { x: 5000, y: 0 }, notes: { x: 0, y: 5000 } };
    view.canvas = { width: 1000, height: 600 };
    view.zoom = 1;
    return view;
  }
  const drawnNames = (view: ErView) => ({
    tables: view.drawn.tables.map((t) => t.name).sort(),
    edges: view.drawn.edges.map((i) => `${view.shown[i].table}→${view.shown[i].ref_table}`),
  });

  it.each<[string, { x: number; y: number }, string[], string[]]>([
    ["the middle: only the line passing through", { x: 0, y: 0 }, [], ["orders→users"]],
    ["users' corner", { x: 5000, y: 0 }, ["users"], ["orders→users"]],
    ["just beyond the margin of notes", { x: 0, y: -5000 + 600 + 200 + 1 }, [], []],
    ["within the margin of notes", { x: 0, y: -5000 + 600 + 199 }, ["notes"], []],
  ])("with the canvas on %s", async (_name, pan, tables, edges) => {
    const view = await spreadView();
    view.pan = pan;
    expect(drawnNames(view)).toEqual({ tables, edges });
  });

  it("fits a diagram too large for the smallest zoom on the box nearest its middle, not on empty space", async () => {
    const view = await spreadView();
    view.pos = { users: { x: 0, y: 0 }, orders: { x: 0, y: 100000 }, notes: { x: 3000, y: 40000 } };
    view.fit();
    expect(view.zoom).toBe(0.15);
    expect(drawnNames(view).tables).toEqual(["notes"]);
    // One that fits is centred as a whole.
    view.pos = { users: { x: 0, y: 0 }, orders: { x: 600, y: 0 }, notes: { x: 300, y: 300 } };
    view.fit();
    expect(drawnNames(view).tables).toEqual(["notes", "orders", "users"]);
  });

  it("puts a view of many boxes into the page a batch at a time, the middle first", async () => {
    const many = Array.from({ length: BOX_BATCH * 2 + 5 }, (_, i) => t(`t${i}`, "id"));
    mocked.er_model.mockResolvedValue({ tables: many, edges: [] });
    const view = new ErView(liveTab());
    await view.show();
    view.canvas = { width: 100000, height: 100000 };
    view.zoom = 1;
    view.pan = { x: 0, y: 0 };
    // Boxes in a row along the top; the middle of the canvas lies nearest the last of them.
    view.pos = Object.fromEntries(many.map((m, i) => [m.name, { x: i * 200, y: 0 }]));
    expect(view.drawn.tables).toHaveLength(many.length);
    const first = view.boxes.map((b) => b.name);
    expect(first).toHaveLength(BOX_BATCH);
    expect(first.at(-1)).toBe(`t${many.length - 1}`);
    const steps = [];
    while (view.growBoxes()) steps.push(view.boxes.length);
    expect(steps).toEqual([BOX_BATCH * 2, many.length]);
    expect(view.boxes.map((b) => b.name)).toEqual(many.map((m) => m.name));
  });

  it("sizes each next batch by the time the frame of the last one took", async () => {
    const many = Array.from({ length: 1000 }, (_, i) => t(`t${i}`, "id"));
    mocked.er_model.mockResolvedValue({ tables: many, edges: [] });
    const view = new ErView(liveTab());
    await view.show();
    view.canvas = { width: 1e7, height: 1e7 };
    view.zoom = 1;
    view.pan = { x: 0, y: 0 };
    view.pos = Object.fromEntries(many.map((m, i) => [m.name, { x: i * 200, y: 0 }]));
    expect(view.boxes).toHaveLength(BOX_BATCH);
    // [the last frame's time, the batch that follows]: slow frames halve it
    // down to the least, quick ones double it up to the most, frames in
    // between (or none measured) keep it.
    const steps: [number | null, number][] = [
      [null, BOX_BATCH],
      [SLOW_FRAME_MS + 1, BOX_BATCH / 2],
      [400, MIN_BOX_BATCH],
      [400, MIN_BOX_BATCH],
      [QUICK_FRAME_MS, MIN_BOX_BATCH],
      [SLOW_FRAME_MS, MIN_BOX_BATCH],
      [QUICK_FRAME_MS - 1, MIN_BOX_BATCH * 2],
      [1, MIN_BOX_BATCH * 4],
      ...Array.from({ length: 5 }, (): [number, number] => [1, 0]),
    ];
    let before = view.boxes.length;
    let batch = 0;
    for (const [took, expected] of steps) {
      expect(view.growBoxes(took)).toBe(true);
      batch = view.boxes.length - before;
      if (expected > 0) expect(batch, `after a frame of ${took} ms`).toBe(expected);
      before = view.boxes.length;
    }
    expect(batch).toBe(MAX_BOX_BATCH);
    while (view.growBoxes(1));
    expect(view.boxes).toHaveLength(many.length);
  });

  it("draws everything before the canvas has a size", async () => {
    const view = await spreadView();
    view.pan = { x: 0, y: -100000 };
    expect(drawnNames(view)).toEqual({ tables: [], edges: [] });
    view.canvas = { width: 0, height: 0 };
    expect(drawnNames(view)).toEqual({ tables: ["notes", "orders", "users"], edges: ["orders→users"] });
  });

  it("puts every box and line into the image, undimmed, wherever the canvas is and whatever is selected", async () => {
    const view = await spreadView();
    view.pan = { x: 0, y: -100000 };
    view.selected = "notes";
    view.search = "user";
    const markup = view.diagramMarkup();
    expect([...markup.matchAll(/data-table="([^"]+)"/g)].map((m) => m[1])).toEqual(["users", "orders", "notes"]);
    expect(markup.match(/data-testid="er-edge"/g)).toHaveLength(1);
    expect(markup).toContain('transform="translate(5000,0)"');
    expect(markup).not.toMatch(/opacity="0/);
    expect(markup).not.toContain('stroke-width="2"');
  });
});

describe("finding a table", () => {
  it("brings each match to the middle of the canvas in turn, coming round after the last", async () => {
    const view = new ErView(liveTab());
    await view.show();
    view.pos = { users: { x: -5000, y: 0 }, orders: { x: 5000, y: 0 }, notes: { x: 0, y: 5000 } };
    view.canvas = { width: 1000, height: 600 };
    view.zoom = 0.5;
    const middle = (name: string) => {
      const size = view.sizes.get(name)!;
      const p = view.pos[name];
      return {
        x: view.pan.x + (p.x + size.width / 2) * view.zoom,
        y: view.pan.y + (p.y + size.height / 2) * view.zoom,
      };
    };
    view.search = "O";
    expect([view.findNext(), view.findNext(), view.findNext()]).toEqual(["orders", "notes", "orders"]);
    expect(middle("orders")).toEqual({ x: 500, y: 300 });
    expect(view.drawn.tables.map((t) => t.name)).toEqual(["orders"]);
    // A new search starts again from the first table.
    view.search = "s";
    expect(view.findNext()).toBe("users");
    view.search = "zzz";
    expect(view.findNext()).toBeNull();
  });
});

describe("exports", () => {
  it.each([
    ["mmd", "erDiagram\n"],
    ["dbml", "Table users {"],
    ["puml", "@startuml\n"],
  ] as const)("sends %s text under the database's name", async (format, start) => {
    mocked.save_diagram.mockResolvedValue("/home/u/Downloads/shop-er-1.x");
    const view = new ErView(liveTab());
    await view.show();
    await view.exportAs(format, async () => view.textExport(format));
    const [name, ext, content] = mocked.save_diagram.mock.calls[0];
    expect([name, ext]).toEqual(["shop", format]);
    expect(content.startsWith(start)).toBe(true);
    expect(appState.status).toBe("Diagram saved to /home/u/Downloads/shop-er-1.x");
  });

  it("names a pasted diagram schema, and reports a failure as the global error", async () => {
    mocked.save_diagram.mockRejectedValue(new Error("Could not write the diagram: No such file or directory"));
    const view = new ErView(ddlTab());
    await view.exportAs("svg", async () => "<svg/>");
    expect(mocked.save_diagram).toHaveBeenCalledWith("schema", "svg", "<svg/>");
    expect(appState.error).toBe("Could not write the diagram: No such file or directory");
    expect(appState.status).toBe("Ready.");
  });
});

describe("opening ER tabs", () => {
  it("activates the open tab of the same database and always opens a new pasted-SQL tab", () => {
    actions.openErDiagram();
    const first = appState.activeTabId;
    actions.openDdlDiagram();
    actions.openErDiagram();
    expect(appState.activeTabId).toBe(first);
    actions.openDdlDiagram();
    expect(appState.tabs.map((x) => x.title)).toEqual(["ER: shop", "ER: pasted SQL", "ER: pasted SQL"]);
  });

  it("needs a connection and a database", () => {
    appState.activeDb = null;
    actions.openErDiagram();
    expect(appState.error).toBe("Connect and pick a database first.");
    expect(appState.tabs).toEqual([]);
  });
});
