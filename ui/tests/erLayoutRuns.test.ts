// An ER tab while its layout runs off the page's thread: what the canvas
// says meanwhile, and that a layout asked for later wins over one that
// answers late.
import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../src/generated/bindings", () => ({
  api: { er_model: vi.fn(), er_layout: vi.fn(), save_er_layout: vi.fn(), parse_ddl: vi.fn(), save_diagram: vi.fn() },
}));
vi.mock("../src/lib/er/layoutThread", () => ({ layOut: vi.fn(), paintFirst: () => Promise.resolve() }));

import { api, type ErModel, type ErTable } from "../src/generated/bindings";
import { layOut } from "../src/lib/er/layoutThread";
import type { Positions } from "../src/lib/er/layout";
import { appState } from "../src/lib/state.svelte";
import { newConnectionDefaults } from "../src/lib/shared";
import { ErView } from "../src/lib/er/view.svelte";

const mocked = vi.mocked(api);
const layout = vi.mocked(layOut);
const t = (name: string): ErTable => ({
  name,
  columns: [{ name: "id", data_type: "INT", nullable: false, pk: true, unique: false }],
});
const model: ErModel = { tables: [t("a"), t("b"), t("c")], edges: [] };
const at = (x: number): Positions => ({ a: { x, y: 0 }, b: { x, y: 100 }, c: { x, y: 200 } });

/** The layout calls, each answered when the test says so. */
function deferredLayouts() {
  const answers: ((p: Positions) => void)[] = [];
  layout.mockImplementation(() => new Promise<Positions>((resolve) => answers.push(resolve)));
  return answers;
}

beforeEach(() => {
  vi.resetAllMocks();
  appState.connections = [{ ...newConnectionDefaults(), id: "c1", name: "c1", connected: true }];
  appState.activeId = "c1";
  mocked.er_model.mockResolvedValue(model);
  mocked.er_layout.mockResolvedValue("");
  mocked.save_er_layout.mockResolvedValue(null);
});

describe("an ER tab laying out its diagram", () => {
  it("says it is placing the tables, and shows them only once they are placed", async () => {
    const answers = deferredLayouts();
    const view = new ErView({ id: "er1", kind: "er", title: "ER: shop", db: "shop" });
    expect(view.loadingNote).toBe("Loading schema…");
    const shown = view.show();
    await vi.waitFor(() => expect(answers).toHaveLength(1));
    expect(view.loading).toBe(true);
    expect(view.loadingNote).toBe("Laying out 3 tables…");
    expect(view.tables).toEqual([]);
    answers[0](at(10));
    await shown;
    expect(view.loading).toBe(false);
    expect(view.tables).toHaveLength(3);
    expect(view.pos.a).toEqual({ x: 10, y: 0 });
  });

  it("keeps the layout asked for last when an earlier one answers after it", async () => {
    const answers = deferredLayouts();
    const view = new ErView({ id: "er1", kind: "er", title: "ER: shop", db: "shop" });
    const shown = view.show();
    await vi.waitFor(() => expect(answers).toHaveLength(1));
    answers[0](at(10));
    await shown;

    const first = view.setDirection("TB");
    const second = view.setSpacing("spacious");
    expect(answers).toHaveLength(3);
    expect(layout.mock.calls[2].slice(2, 4)).toEqual(["TB", "spacious"]);
    answers[2](at(30));
    await second;
    answers[1](at(20));
    await first;
    expect(view.pos.a).toEqual({ x: 30, y: 0 });
  });

  it.each([
    ["every table", { a: { x: 1, y: 2 }, b: { x: 3, y: 4 }, c: { x: 5, y: 6 } }, 0],
    ["all tables but one", { a: { x: 1, y: 2 }, b: { x: 3, y: 4 } }, 1],
  ])("runs no layout when the saved one places %s", async (_what, pos, layouts) => {
    layout.mockResolvedValue(at(10));
    mocked.er_layout.mockResolvedValue(
      JSON.stringify({ v: 1, direction: "LR", spacing: "comfortable", showInferred: true, pos }),
    );
    const view = new ErView({ id: "er1", kind: "er", title: "ER: shop", db: "shop" });
    await view.show();
    expect(layout).toHaveBeenCalledTimes(layouts);
    expect(view.pos).toEqual({ ...at(10), ...pos });
  });
});
