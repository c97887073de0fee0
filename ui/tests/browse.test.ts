// The table tab: what is sent for filters and edits, the page status, and
// its actions on the real state object with the back end played by a mocked
// command client (paging, the epoch guard, review, apply and import).
import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../src/generated/bindings", () => ({
  api: {
    browse_table: vi.fn(),
    preview_changes: vi.fn(),
    apply_changes: vi.fn(),
    import_csv: vi.fn(),
  },
}));

import { api, type BrowsePage } from "../src/generated/bindings";
import { appState, type TableTab } from "../src/lib/state.svelte";
import { actions } from "../src/lib/actions/index";
import { newConnectionDefaults } from "../src/lib/shared";
import { openOnShop } from "./shopWindow";
import { changeCount, changeSetOf, newBrowse, pageStatus, sentFilters, type FilterRow } from "../src/lib/browse";
import { browseEditable, reloadTableTabs } from "../src/lib/actions/table";
import { openOverlay, overlay } from "../src/lib/overlays";
import { deferred } from "./deferred";

const mocked = vi.mocked(api);
const PROD = new Error(
  "tirlo command \"apply_changes\" failed: command failed: PRODUCTION_CONFIRM_REQUIRED: this operation targets the production connection 'live'.",
);

function page(fields: Partial<BrowsePage> = {}): BrowsePage {
  return {
    columns: ["id", "name"],
    column_types: ["INT", "VARCHAR(40)"],
    rows: [
      ["1", "Ada"],
      ["2", null],
    ],
    next_cursor: "c2",
    has_more: true,
    total_estimate: 5000,
    keyset_column: "id",
    foreign_keys: [],
    row_keys: ["1", "2"],
    ...fields,
  };
}

function tab(): TableTab {
  return appState.tabs.find((t) => t.id === appState.activeTabId) as TableTab;
}

beforeEach(() => {
  appState.overlays = [];
  vi.resetAllMocks();
  openOnShop({ name: "dev" });
});

describe("filters sent", () => {
  it.each<[string, FilterRow, boolean]>([
    ["eq with a value", { column: "name", op: "eq", value: "Ada" }, true],
    ["eq with an empty value", { column: "name", op: "eq", value: "" }, false],
    ["contains with an empty value", { column: "name", op: "contains", value: "" }, false],
    ["isnull with no value", { column: "name", op: "isnull", value: "" }, true],
    ["notnull with a leftover value", { column: "name", op: "notnull", value: "x" }, true],
    ["no column", { column: "", op: "eq", value: "1" }, false],
  ])("%s: sent %s", (_name, row, sent) => {
    expect(sentFilters([row])).toHaveLength(sent ? 1 : 0);
  });

  it("sends no operand for the null tests", () => {
    expect(sentFilters([{ column: "a", op: "notnull", value: "x" }])).toEqual([
      { column: "a", op: "notnull", value: null },
    ]);
  });
});

describe("page status", () => {
  it.each([
    [5000, "id", "orders · 1000 loaded of ~5000 · keyset(id)"],
    [null, "id", "orders · 1000 loaded · keyset(id)"],
    [null, null, "orders · 1000 loaded · offset"],
  ])("estimate %s, key %s", (estimate, key, expected) => {
    const browse = newBrowse("c1", "shop", "orders");
    browse.rows = Array.from({ length: 1000 }, (_, i) => [String(i)]);
    browse.totalEstimate = estimate;
    browse.keysetColumn = key;
    expect(pageStatus(browse)).toBe(expected);
  });
});

describe("editing", () => {
  it.each([
    ["a key column on a writable connection", "id", false, true],
    ["no key column (offset paging)", null, false, false],
    ["a read-only connection", "id", true, false],
  ])("with %s: %s", (_name, key, readOnly, editable) => {
    appState.connections[0].read_only = readOnly;
    const browse = newBrowse("c1", "shop", "t");
    browse.keysetColumn = key;
    expect(browseEditable(browse)).toBe(editable);
  });
});

describe("change set", () => {
  it("orders updates integer-like keys first, sends no empty rows and counts every change", () => {
    const browse = newBrowse("c1", "shop", "t");
    browse.keysetColumn = "id";
    browse.edits["b"] = { name: "x" };
    browse.edits["10"] = { name: null };
    browse.edits["2"] = { name: "y" };
    browse.edits["a"] = {};
    browse.deletes = ["2"];
    browse.inserts = [
      { __tmp: "t1", values: {} },
      { __tmp: "t2", values: { name: "new" } },
    ];
    expect(changeSetOf(browse)).toEqual({
      database: "shop",
      table: "t",
      pk_column: "id",
      updates: [
        { pk: "2", set: { name: "y" } },
        { pk: "10", set: { name: null } },
        { pk: "b", set: { name: "x" } },
      ],
      inserts: [{ values: { name: "new" } }],
      deletes: ["2"],
    });
    // Three edited rows, one delete, two new rows (the empty one counts).
    expect(changeCount(browse)).toBe(6);
  });

  it("has an empty key column when the table has none", () => {
    expect(changeSetOf(newBrowse("c1", "shop", "t")).pk_column).toBe("");
  });

  it("fails without a table tab", () => {
    actions.newQuery("SELECT 1");
    expect(() => actions.buildChangeSet()).toThrow("No table tab is open.");
  });
});

describe("paging", () => {
  it("opens one tab per table, takes columns from the first page and appends later pages", async () => {
    mocked.browse_table.mockResolvedValueOnce(page());
    actions.openTable({ name: "customers", kind: "table", row_estimate: null });
    await vi.waitFor(() => expect(tab().browse.loading).toBe(false));
    expect(mocked.browse_table).toHaveBeenCalledWith("c1", "shop", "customers", null, 1000, [], []);
    expect(appState.status).toBe("customers · 2 loaded of ~5000 · keyset(id)");

    // SQLite names an undeclared type after a page's first value, so a later
    // page may name other types for the same columns; the header keeps the first's.
    mocked.browse_table.mockResolvedValueOnce(
      page({ column_types: ["INT", "INTEGER"], rows: [["3", "Chen"]], has_more: false, row_keys: ["'3'"] }),
    );
    await actions.loadBrowsePage();
    expect(mocked.browse_table).toHaveBeenLastCalledWith("c1", "shop", "customers", "c2", 1000, [], []);
    expect(tab().browse.columns).toEqual(["id", "name"]);
    expect(tab().browse.columnTypes).toEqual(["INT", "VARCHAR(40)"]);
    expect(tab().browse.rows).toHaveLength(3);
    // Each row keeps the key the back end named it by, for its edits.
    expect(tab().browse.rowKeys).toEqual(["1", "2", "'3'"]);
    expect(tab().browse.hasMore).toBe(false);

    // No further page once the last one came, and no second tab for the same table.
    await actions.loadBrowsePage();
    actions.openTable({ name: "customers", kind: "table", row_estimate: null });
    expect(mocked.browse_table).toHaveBeenCalledTimes(2);
    expect(appState.tabs).toHaveLength(1);
  });

  it("starts again from the first page when a later page names other columns, discarding the pending changes", async () => {
    mocked.browse_table.mockResolvedValueOnce(page({ columns: ["id", "price", "qty"], rows: [["1", "10", "2"]] }));
    actions.openTable({ name: "items", kind: "table", row_estimate: null });
    await vi.waitFor(() => expect(tab().browse.loading).toBe(false));
    actions.editCell("1", "price", "11");
    actions.toggleDelete("1");
    actions.addRow();

    // Another session swapped the names of price and qty, then added a column.
    const swapped = { columns: ["id", "qty", "price"], rows: [["2", "20", "4"]], row_keys: ["2"] };
    const first = { columns: ["id", "qty", "price"], rows: [["1", "10", "2"]], row_keys: ["1"], next_cursor: "1" };
    mocked.browse_table.mockResolvedValueOnce(page(swapped)).mockResolvedValueOnce(page(first));
    await actions.loadBrowsePage();
    expect(mocked.browse_table).toHaveBeenLastCalledWith("c1", "shop", "items", null, 1000, [], []);
    expect(tab().browse).toMatchObject({
      columns: first.columns,
      rows: first.rows,
      rowKeys: first.row_keys,
      cursor: "1",
      edits: {},
      deletes: [],
      inserts: [],
      loading: false,
    });
    expect(appState.status).toBe(
      "The columns of items changed: rows loaded again from the first page, 3 pending change(s) discarded.",
    );

    const widened = { columns: ["id", "qty", "price", "note"], rows: [["2", "20", "4", "n"]], row_keys: ["2"] };
    const again = { ...widened, rows: [["1", "10", "2", "n"]], row_keys: ["1"], has_more: false };
    mocked.browse_table.mockResolvedValueOnce(page(widened)).mockResolvedValueOnce(page(again));
    await actions.loadBrowsePage();
    expect(tab().browse).toMatchObject({ columns: again.columns, rows: again.rows, hasMore: false });
    expect(appState.status).toBe("The columns of items changed: rows loaded again from the first page.");
    expect(mocked.browse_table).toHaveBeenCalledTimes(5);
  });

  it("keeps pending changes through a reload of the same columns, and discards them when the columns moved", async () => {
    mocked.browse_table.mockResolvedValueOnce(page());
    actions.openTable({ name: "customers", kind: "table", row_estimate: null });
    await vi.waitFor(() => expect(tab().browse.loading).toBe(false));
    actions.editCell("1", "name", "kept");

    mocked.browse_table.mockResolvedValueOnce(page());
    await reloadTableTabs("c1", "shop", "customers");
    expect(tab().browse.edits).toEqual({ "1": { name: "kept" } });

    mocked.browse_table.mockResolvedValueOnce(page({ columns: ["id", "full_name"] }));
    await reloadTableTabs("c1", "shop", "customers");
    expect(tab().browse.columns).toEqual(["id", "full_name"]);
    expect(tab().browse.rows).toEqual(page().rows);
    expect(actions.changeCount()).toBe(0);
    expect(appState.status).toBe("The columns of customers changed: 1 pending change(s) discarded.");
  });

  it("a page that names no column leaves the columns as they are", async () => {
    mocked.browse_table.mockResolvedValueOnce(page());
    actions.openTable({ name: "customers", kind: "table", row_estimate: null });
    await vi.waitFor(() => expect(tab().browse.loading).toBe(false));
    actions.editCell("1", "name", "kept");
    mocked.browse_table.mockResolvedValueOnce(page({ columns: [], column_types: [], rows: [], row_keys: [] }));
    await actions.loadBrowsePage();
    expect(tab().browse.columns).toEqual(["id", "name"]);
    expect(actions.changeCount()).toBe(1);
    expect(mocked.browse_table).toHaveBeenCalledTimes(2);
  });

  it("opens a second tab for the same table on another connection", async () => {
    mocked.browse_table.mockResolvedValue(page());
    appState.connections.push({ ...newConnectionDefaults(), id: "c2", name: "live", connected: true });
    actions.openTable({ name: "customers", kind: "table", row_estimate: null });
    appState.activeId = "c2";
    actions.openTable({ name: "customers", kind: "table", row_estimate: null });
    expect(appState.tabs.map((t) => (t as TableTab).browse.connId)).toEqual(["c1", "c2"]);
    expect(mocked.browse_table).toHaveBeenLastCalledWith("c2", "shop", "customers", null, 1000, [], []);
  });

  it("drops a page that arrives after a reload", async () => {
    const slow = deferred<BrowsePage>();
    mocked.browse_table.mockReturnValueOnce(slow.promise).mockResolvedValueOnce(page({ rows: [["9", "new"]] }));
    actions.openTable({ name: "customers", kind: "table", row_estimate: null });
    actions.editCell("1", "name", "pending");
    await actions.reloadBrowse();
    slow.resolve(page({ rows: [["1", "stale"]] }));
    await Promise.resolve();
    expect(tab().browse.rows).toEqual([["9", "new"]]);
    expect(tab().browse.rowKeys).toEqual(["1", "2"]);
    expect(tab().browse.edits).toEqual({});
    expect(tab().browse.loading).toBe(false);
  });

  it("a failure stops paging until a reload; a stale failure is ignored", async () => {
    mocked.browse_table.mockRejectedValueOnce(new Error("x: Table 'shop.gone' doesn't exist"));
    actions.openTable({ name: "gone", kind: "table", row_estimate: null });
    await vi.waitFor(() => expect(appState.error).toBe("x: Table 'shop.gone' doesn't exist"));
    expect(tab().browse.hasMore).toBe(false);
    await actions.loadBrowsePage();
    expect(mocked.browse_table).toHaveBeenCalledTimes(1);

    const slow = deferred<BrowsePage>();
    mocked.browse_table.mockReturnValueOnce(slow.promise).mockResolvedValueOnce(page());
    appState.error = "";
    const first = actions.reloadBrowse();
    await actions.reloadBrowse();
    slow.reject(new Error("late failure"));
    await first;
    expect(appState.error).toBe("");
    expect(tab().browse.hasMore).toBe(true);
  });

  it("sends filters and sort as they stand; a foreign-key jump replaces the filters and keeps the sort", async () => {
    mocked.browse_table.mockResolvedValue(page());
    actions.openTable({ name: "customers", kind: "table", row_estimate: null });
    await vi.waitFor(() => expect(tab().browse.loading).toBe(false));
    actions.addFilter();
    actions.addFilter();
    tab().browse.filters[1] = { column: "name", op: "starts", value: "A" };
    actions.addSort();
    tab().browse.sort[0].dir = "desc";
    await actions.applyFilters();
    expect(mocked.browse_table).toHaveBeenLastCalledWith(
      "c1",
      "shop",
      "customers",
      null,
      1000,
      [{ column: "name", op: "starts", value: "A" }],
      [{ column: "id", dir: "desc" }],
    );

    actions.newQuery();
    actions.openTableFiltered("customers", "id", "7");
    await vi.waitFor(() => expect(tab().browse.loading).toBe(false));
    expect(appState.tabs.filter((t) => t.kind === "table")).toHaveLength(1);
    expect(tab().browse.filters).toEqual([{ column: "id", op: "eq", value: "7" }]);
    expect(mocked.browse_table).toHaveBeenLastCalledWith(
      "c1",
      "shop",
      "customers",
      null,
      1000,
      [{ column: "id", op: "eq", value: "7" }],
      [{ column: "id", dir: "desc" }],
    );
  });
});

describe("review and apply", () => {
  async function editedTab() {
    mocked.browse_table.mockResolvedValue(page());
    actions.openTable({ name: "customers", kind: "table", row_estimate: null });
    await vi.waitFor(() => expect(tab().browse.loading).toBe(false));
    actions.editCell("1", "name", null);
    actions.toggleDelete("2");
    actions.addRow();
  }

  it("previews, then applies and reloads with the rows affected", async () => {
    await editedTab();
    mocked.preview_changes.mockResolvedValue(["UPDATE …", "DELETE …"]);
    await actions.previewChanges();
    expect(overlay("editPreview")).toMatchObject({ tabId: appState.activeTabId, statements: ["UPDATE …", "DELETE …"] });
    mocked.apply_changes.mockResolvedValue(2);
    await actions.applyChanges();
    expect(mocked.apply_changes).toHaveBeenCalledWith(
      "c1",
      expect.objectContaining({ updates: [{ pk: "1", set: { name: null } }], deletes: ["2"], inserts: [] }),
      false,
    );
    expect(overlay("editPreview")).toBeNull();
    expect(appState.status).toBe("Applied · 2 row(s) affected.");
    expect(actions.changeCount()).toBe(0);
  });

  it("asks on production: no keeps everything, yes sends again confirmed", async () => {
    await editedTab();
    openOverlay("editPreview", { tabId: appState.activeTabId!, statements: ["UPDATE …"], error: "" });
    mocked.apply_changes.mockRejectedValueOnce(PROD);
    const declined = actions.applyChanges();
    await vi.waitFor(() => expect(overlay("prodConfirm")).not.toBeNull());
    actions.resolveProdConfirm(false);
    await declined;
    expect(mocked.apply_changes).toHaveBeenCalledTimes(1);
    expect(overlay("editPreview")).not.toBeNull();
    expect(actions.changeCount()).toBe(3);

    mocked.apply_changes.mockRejectedValueOnce(PROD).mockResolvedValueOnce(1);
    const confirmed = actions.applyChanges();
    await vi.waitFor(() => expect(overlay("prodConfirm")).not.toBeNull());
    actions.resolveProdConfirm(true);
    await confirmed;
    expect(mocked.apply_changes).toHaveBeenLastCalledWith("c1", expect.anything(), true);
    expect(overlay("editPreview")).toBeNull();
  });

  it("a failed apply keeps the review and the edits, with the error", async () => {
    await editedTab();
    openOverlay("editPreview", { tabId: appState.activeTabId!, statements: ["UPDATE …"], error: "" });
    mocked.apply_changes.mockRejectedValue(new Error("x: Duplicate entry '1' for key 'PRIMARY'"));
    await actions.applyChanges();
    expect(appState.error).toBe("x: Duplicate entry '1' for key 'PRIMARY'");
    expect(overlay("editPreview")).not.toBeNull();
    expect(actions.changeCount()).toBe(3);
  });

  it("reverting clears every pending change", async () => {
    await editedTab();
    actions.revertChanges();
    expect(actions.changeCount()).toBe(0);
    expect(appState.status).toBe("Changes reverted.");
  });
});

describe("CSV import", () => {
  it.each([
    [[], "Imported 2 row(s) into customers"],
    [["note", "x"], "Imported 2 row(s) into customers (ignored: note, x)"],
  ])("ignored %j reports %s and reloads", async (ignored, status) => {
    mocked.browse_table.mockResolvedValue(page());
    actions.openTable({ name: "customers", kind: "table", row_estimate: null });
    await vi.waitFor(() => expect(tab().browse.loading).toBe(false));
    mocked.import_csv.mockResolvedValue({ inserted: 2, mapped_columns: ["id"], ignored_columns: ignored });
    await actions.importCsv("id,name\n3,Chen\n");
    expect(mocked.import_csv).toHaveBeenCalledWith("c1", "shop", "customers", "id,name\n3,Chen\n", true, false);
    expect(appState.status).toBe(status);
    expect(mocked.browse_table).toHaveBeenCalledTimes(2);
  });

  it("a failure keeps the rows and pending edits", async () => {
    mocked.browse_table.mockResolvedValue(page());
    actions.openTable({ name: "customers", kind: "table", row_estimate: null });
    await vi.waitFor(() => expect(tab().browse.loading).toBe(false));
    actions.editCell("1", "name", "kept");
    mocked.import_csv.mockRejectedValue(new Error("x: the CSV has no header row"));
    await actions.importCsv("");
    expect(appState.status).toBe("Import failed.");
    expect(appState.error).toBe("x: the CSV has no header row");
    expect(actions.changeCount()).toBe(1);
    expect(mocked.browse_table).toHaveBeenCalledTimes(1);
  });
});
