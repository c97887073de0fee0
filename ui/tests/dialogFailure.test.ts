// The dialogs that show failures inside themselves show those of their own
// actions only. A failure from before one opened (a CSV import that failed in
// the table tab behind it) or from outside it while it is open (the sidebar
// failing to load a database) stays in the status line and never shows in
// the dialog; the dialog's own failure shows in both, and leaves both once
// its next action starts. The dialogs run on the real state object, with the
// back end played by a mocked command client.
import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../src/generated/bindings", () => ({
  api: {
    browse_table: vi.fn(),
    import_csv: vi.fn(),
    preview_changes: vi.fn(),
    apply_changes: vi.fn(),
    table_metadata: vi.fn(),
    preview_alter: vi.fn(),
    apply_alter: vi.fn(),
    list_objects: vi.fn(),
    schema_map: vi.fn(),
    list_users: vi.fn(),
    create_user: vi.fn(),
    connect: vi.fn(),
    test_connection: vi.fn(),
  },
}));

import { api, type BrowsePage, type ColumnInfo } from "../src/generated/bindings";
import { appState } from "../src/lib/state.svelte";
import { actions } from "../src/lib/actions/index";
import { overlay, type OverlayKind } from "../src/lib/overlays";
import type { FailureShown } from "../src/lib/dialogFailure";
import { openOnShop } from "./shopWindow";

const mocked = vi.mocked(api);

const IMPORT_FAILED =
  "tirlo command \"import_csv\" failed: command failed: Server error 1062 (23000): Duplicate entry '1' for key 'PRIMARY'";
const ELSEWHERE =
  "tirlo command \"list_objects\" failed: command failed: Server error 1049 (42000): Unknown database 'shop'";

const PAGE: BrowsePage = {
  columns: ["id", "name"],
  column_types: ["INT", "VARCHAR(40)"],
  rows: [["1", "Ada"]],
  next_cursor: null,
  has_more: false,
  total_estimate: 1,
  keyset_column: "id",
  foreign_keys: [],
  row_keys: ["1"],
};
const COLUMNS: ColumnInfo[] = [
  { name: "id", data_type: "int(11)", nullable: false, key: "PRI", default: null, extra: "" },
];
const PEOPLE = { name: "people", kind: "table", row_estimate: null };

/** One dialog: how it opens, one of its actions failing, and that action (or another of its own) going through. */
interface DialogCase {
  kind: OverlayKind;
  open: () => Promise<void>;
  fail: (failure: Error) => Promise<void>;
  again: () => Promise<void>;
  /** Its Part has opening it clear the global error. */
  openingClears: boolean;
  /** Its Part has the start of its actions clear the global error, whosever it is. */
  startClears: boolean;
}

const CASES: DialogCase[] = [
  {
    kind: "designer",
    open: () => actions.openDesigner(PEOPLE),
    fail: async (failure) => {
      mocked.preview_alter.mockRejectedValueOnce(failure);
      await actions.previewDesigner();
    },
    again: async () => {
      mocked.preview_alter.mockResolvedValueOnce([]);
      await actions.previewDesigner();
    },
    openingClears: false,
    startClears: false,
  },
  {
    kind: "users",
    open: () => actions.openUsers(),
    fail: async (failure) => {
      actions.startNewUser();
      mocked.create_user.mockRejectedValueOnce(failure);
      await actions.createUser();
    },
    again: async () => {
      actions.startNewUser();
      mocked.create_user.mockResolvedValueOnce(undefined as never);
      await actions.createUser();
    },
    openingClears: false,
    startClears: false,
  },
  {
    kind: "editPreview",
    open: async () => {
      actions.editCell("1", "name", "Ada L.");
      mocked.preview_changes.mockResolvedValueOnce(["UPDATE …"]);
      await actions.previewChanges();
    },
    fail: async (failure) => {
      mocked.apply_changes.mockRejectedValueOnce(failure);
      await actions.applyChanges();
    },
    again: async () => {
      mocked.apply_changes.mockResolvedValueOnce(1);
      await actions.applyChanges();
    },
    openingClears: false,
    startClears: true,
  },
  {
    kind: "connection",
    open: async () => actions.startNewConnection(),
    fail: async (failure) => {
      mocked.connect.mockRejectedValueOnce(failure);
      await actions.saveAndConnect();
    },
    again: async () => {
      mocked.test_connection.mockResolvedValueOnce({
        version: "11.4.2-MariaDB",
        current_database: null,
        encrypted: false,
        local: true,
        backslash_escapes: true,
      });
      await actions.testEditing();
    },
    openingClears: true,
    startClears: true,
  },
];

/** The record of the open dialog of `kind`, as the dialog reads it. */
function dialogOf(kind: OverlayKind): FailureShown {
  const record = overlay(kind);
  if (!record) throw new Error(`the ${kind} dialog is not open`);
  return record as unknown as FailureShown;
}

/** A CSV import that failed in the table tab behind the dialogs: the older failure. */
async function importFailed(): Promise<void> {
  mocked.import_csv.mockRejectedValueOnce(new Error(IMPORT_FAILED));
  await actions.importCsv("id,name\n1,Ada\n");
  expect(appState.error).toBe(IMPORT_FAILED);
}

/** The sidebar failing to load a database: a failure from outside the dialog. */
async function failedElsewhere(): Promise<void> {
  mocked.list_objects.mockRejectedValueOnce(new Error(ELSEWHERE));
  await actions.selectDatabase("shop");
  expect(appState.error).toBe(ELSEWHERE);
}

// Every dialog opens over a table tab of people.
beforeEach(async () => {
  vi.resetAllMocks();
  appState.overlays = [];
  openOnShop({ name: "dev" });
  mocked.browse_table.mockResolvedValue(PAGE);
  mocked.table_metadata.mockResolvedValue({ name: "people", columns: COLUMNS } as never);
  mocked.list_objects.mockResolvedValue([]);
  mocked.schema_map.mockResolvedValue({});
  mocked.list_users.mockResolvedValue([]);
  actions.openTable(PEOPLE);
  await vi.waitFor(() => expect(actions.activeBrowse()?.loading).toBe(false));
});

describe.each(CASES)("the $kind dialog", (c) => {
  it("opened after a failed CSV import shows none of that failure, which stays where it was shown", async () => {
    await importFailed();
    await c.open();
    expect(dialogOf(c.kind).error).toBe("");
    expect(appState.error).toBe(c.openingClears ? "" : IMPORT_FAILED);
  });

  it("shows its own failure, as the status line does, and drops it from both when its next action starts", async () => {
    await importFailed();
    await c.open();
    const dialog = dialogOf(c.kind);
    const own = `tirlo command "${c.kind}" failed: command failed: Server error 1060 (42S21): Duplicate column name 'id'`;
    await c.fail(new Error(own));
    expect(dialog.error).toBe(own);
    expect(appState.error).toBe(own);
    await c.again();
    expect(dialog.error).toBe("");
    expect(appState.error).toBe("");
  });

  it("leaves a failure from outside it, while it is open, to the status line", async () => {
    await c.open();
    const dialog = dialogOf(c.kind);
    const own = "Connection 'dev' is read-only — refusing to write.";
    await c.fail(new Error(own));
    await failedElsewhere();
    expect(dialog.error).toBe(own);
    await c.again();
    expect(dialog.error).toBe("");
    expect(appState.error).toBe(c.startClears ? "" : ELSEWHERE);
  });
});

describe("the table designer after a failed CSV import", () => {
  it("applies and leaves the import's failure in the status line", async () => {
    await importFailed();
    await actions.openDesigner(PEOPLE);
    mocked.apply_alter.mockResolvedValueOnce(1);
    await actions.applyDesigner();
    expect(overlay("designer")).toBeNull();
    expect(appState.status).toBe("Applied 1 ALTER statement(s).");
    expect(appState.error).toBe(IMPORT_FAILED);
  });
});
