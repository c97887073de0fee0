// The export and chart-grouping actions against a stand-in for the back end.
import { beforeEach, describe, expect, it, vi } from "vitest";

const backend = vi.hoisted(() => ({
  export_data: vi.fn(),
  run_query: vi.fn(),
}));
vi.mock("../src/generated/bindings", () => ({ api: backend }));

// The group loads on its own, without the facade.
import { resultActions } from "../src/lib/actions/results";
import { appState } from "../src/lib/state.svelte";
import { newConnectionDefaults } from "../src/lib/shared";

beforeEach(() => {
  backend.export_data.mockReset();
  backend.run_query.mockReset();
  appState.error = "";
  appState.status = "Ready.";
  appState.connections = [];
  appState.activeId = null;
  appState.activeDb = null;
});

function connect(db: string | null) {
  const conn = { ...newConnectionDefaults(), id: "c1", connected: true };
  appState.connections = [conn];
  appState.activeId = "c1";
  appState.activeDb = db;
}

describe("exportData", () => {
  it("refuses an empty result and sends nothing", async () => {
    await resultActions.exportData("csv", "result", ["a"], []);
    expect(appState.error).toBe("Nothing to export.");
    expect(backend.export_data).not.toHaveBeenCalled();
  });

  it("writes the rows with their column types and reports the file", async () => {
    let statusWhileWriting = "";
    backend.export_data.mockImplementation(async () => {
      statusWhileWriting = appState.status;
      return "/home/u/Downloads/result.xlsx";
    });
    await resultActions.exportData(
      "xlsx",
      "result",
      ["a", "b"],
      [
        ["1", null],
        ["2", "x"],
      ],
      ["BIT", "VARCHAR"],
    );
    expect(backend.export_data).toHaveBeenCalledWith(
      "xlsx",
      "result",
      ["a", "b"],
      [
        ["1", null],
        ["2", "x"],
      ],
      ["BIT", "VARCHAR"],
    );
    expect(statusWhileWriting).toBe("Exporting 2 row(s) as XLSX…");
    expect(appState.status).toBe("Exported 2 row(s) → /home/u/Downloads/result.xlsx");
    expect(appState.error).toBe("");
  });

  it("names the file export when no table is given, and reports a failure", async () => {
    backend.export_data.mockRejectedValue(new Error('tirlo command "export_data" failed: disk full'));
    await resultActions.exportData("csv", "", ["a"], [["1"]]);
    expect(backend.export_data.mock.calls[0][1]).toBe("export");
    expect(appState.error).toBe('tirlo command "export_data" failed: disk full');
    expect(appState.status).toBe("Export failed.");
  });
});

describe("chartAggregate", () => {
  it("needs an active connection", async () => {
    await expect(
      resultActions.chartAggregate({ kind: "table", database: "d", table: "t" }, "k", "v", "SUM", 5),
    ).rejects.toThrow("No active connection.");
    expect(backend.run_query).not.toHaveBeenCalled();
  });

  it("runs the grouping read-only in the active database and returns its first result", async () => {
    connect(null);
    backend.run_query.mockResolvedValue([
      { columns: ["k", "rows"], rows: [["a", "3"]] },
      { columns: ["ignored"], rows: [] },
    ]);
    const result = await resultActions.chartAggregate({ kind: "query", sql: "SELECT 1" }, "k", "v", "COUNT", 0);
    const [id, sql, database, allowWrites, token] = backend.run_query.mock.calls[0];
    expect([id, database, allowWrites, token]).toEqual(["c1", "", false, ""]);
    expect(sql).toBe(
      "SELECT `k`, COUNT(*) AS `rows`\nFROM (\nSELECT 1\n) AS src\nGROUP BY `k`\nORDER BY `rows` DESC\nLIMIT 1",
    );
    expect(result).toEqual({ columns: ["k", "rows"], rows: [["a", "3"]], sql });
  });

  it("fails when the grouping returns nothing", async () => {
    connect("shop");
    backend.run_query.mockResolvedValue([]);
    await expect(
      resultActions.chartAggregate({ kind: "table", database: "shop", table: "t" }, "k", "v", "MAX", 5),
    ).rejects.toThrow("The aggregation returned nothing.");
    expect(backend.run_query.mock.calls[0][2]).toBe("shop");
  });
});
