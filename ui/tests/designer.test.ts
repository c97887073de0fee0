// The table designer: the schema change an edited column list stands for,
// and the dialog's operations with the back end played by a mocked client.
import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../src/generated/bindings", () => ({
  api: {
    table_metadata: vi.fn(),
    preview_alter: vi.fn(),
    apply_alter: vi.fn(),
    list_objects: vi.fn(),
    schema_map: vi.fn(),
  },
}));

import { api, type ColumnInfo, type TableMeta } from "../src/generated/bindings";
import { appState } from "../src/lib/state.svelte";
import { actions } from "../src/lib/actions/index";
import { newConnectionDefaults } from "../src/lib/shared";
import { addedColumn, alterSpecOf, designerOf, type DesignerRecord } from "../src/lib/designer";
import { openOverlay, overlay } from "../src/lib/overlays";

const mocked = vi.mocked(api);

function column(name: string, data_type: string, nullable: boolean): ColumnInfo {
  return { name, data_type, nullable, key: "", default: null, extra: "" };
}

const COLUMNS = [column("id", "int(11)", false), column("name", "varchar(40)", true)];

function designer(edit: (d: DesignerRecord) => void): DesignerRecord {
  const d = designerOf("c1", "shop", "people", COLUMNS);
  edit(d);
  return d;
}

describe("alter spec", () => {
  it.each<[string, (d: DesignerRecord) => void, object]>([
    ["no change", () => {}, {}],
    [
      "rename and retype",
      (d) => {
        d.columns[1].name = "full_name";
        d.columns[1].data_type = "varchar(80)";
      },
      {
        rename: [{ from: "name", to: "full_name" }],
        modify: [{ name: "full_name", data_type: "varchar(80)", nullable: true }],
      },
    ],
    [
      "nullability only",
      (d) => (d.columns[1].nullable = false),
      { modify: [{ name: "name", data_type: "varchar(40)", nullable: false }] },
    ],
    [
      "drop after a rename",
      (d) => {
        d.columns[1].name = "other";
        d.columns[1].drop = true;
      },
      { drop: ["name"] },
    ],
    [
      "added columns, the unnamed one left out",
      (d) => {
        d.columns.push({ ...addedColumn(), name: "email" }, addedColumn());
      },
      { add: [{ name: "email", data_type: "VARCHAR(255)", nullable: true }] },
    ],
    ["the table's own name", (d) => (d.renameTable = "people"), {}],
    ["an emptied name box", (d) => (d.renameTable = ""), {}],
    ["a table rename", (d) => (d.renameTable = "persons"), { rename_table: "persons" }],
  ])("%s", (_name, edit, expected) => {
    expect(alterSpecOf(designer(edit))).toEqual({
      database: "shop",
      table: "people",
      rename_table: null,
      rename: [],
      modify: [],
      drop: [],
      add: [],
      ...expected,
    });
  });
});

describe("designer dialog", () => {
  beforeEach(() => {
    appState.overlays = [];
    vi.resetAllMocks();
    appState.connections = [{ ...newConnectionDefaults(), id: "c1", name: "dev", connected: true }];
    appState.activeId = "c1";
    appState.activeDb = "shop";
    openOverlay("objectMenu", { x: 1, y: 1, obj: { name: "people", kind: "table", row_estimate: null } });
    appState.error = "";
    mocked.table_metadata.mockResolvedValue({ name: "people", columns: COLUMNS } as TableMeta);
    mocked.list_objects.mockResolvedValue([]);
    mocked.schema_map.mockResolvedValue({});
  });

  it("opens on the table's columns, previews and applies, then reloads the database", async () => {
    await actions.openDesigner({ name: "people", kind: "table", row_estimate: null });
    expect(overlay("objectMenu")).toBeNull();
    expect(overlay("designer")?.columns.map((c) => [c.orig, c.name, c.origType])).toEqual([
      ["id", "id", "int(11)"],
      ["name", "name", "varchar(40)"],
    ]);
    mocked.preview_alter.mockResolvedValue([]);
    await actions.previewDesigner();
    expect(overlay("designer")?.preview).toEqual([]);

    overlay("designer")!.columns[1].name = "full_name";
    mocked.apply_alter.mockResolvedValue(1);
    await actions.applyDesigner();
    expect(mocked.apply_alter).toHaveBeenCalledWith(
      "c1",
      expect.objectContaining({ rename: [{ from: "name", to: "full_name" }] }),
      false,
    );
    expect(overlay("designer")).toBeNull();
    expect(appState.status).toBe("Applied 1 ALTER statement(s).");
    expect(mocked.list_objects).toHaveBeenCalledWith("c1", "shop");
  });

  it("a failure to read the table leaves the dialog closed", async () => {
    mocked.table_metadata.mockRejectedValue(new Error("x: Table 'shop.people' doesn't exist"));
    await actions.openDesigner({ name: "people", kind: "table", row_estimate: null });
    expect(overlay("designer")).toBeNull();
    expect(appState.error).toBe("x: Table 'shop.people' doesn't exist");
  });

  it("a refused apply keeps the dialog and the edits", async () => {
    await actions.openDesigner({ name: "people", kind: "table", row_estimate: null });
    overlay("designer")!.columns[1].data_type = "nonsense(";
    mocked.apply_alter.mockRejectedValue(new Error("x: invalid column type: nonsense("));
    await actions.applyDesigner();
    expect(appState.error).toBe("x: invalid column type: nonsense(");
    expect(overlay("designer")?.columns[1].data_type).toBe("nonsense(");
  });

  it("building the ALTER request with the designer closed fails", () => {
    expect(() => actions.buildAlterSpec()).toThrow("The table designer is not open.");
  });
});
