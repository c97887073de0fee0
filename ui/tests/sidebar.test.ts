import { describe, expect, it } from "vitest";
import { groupByFolder, matchesObject, matchesSaved } from "../src/lib/sidebar";
import type { SavedQuery } from "../src/generated/bindings";

const q = (id: number, name: string, folder = ""): SavedQuery => ({
  id,
  name,
  folder,
  sql: "",
  updated_at: "",
  connection_id: "",
  database: "",
});

describe("sidebar filter", () => {
  it.each([
    ["orders", "ord", true],
    ["ORDER_items", "ord", true],
    ["customers", "ord", false],
    ["customers", "", true],
  ])("object %s with %j → %s", (name, filter, shown) => {
    expect(matchesObject({ name, kind: "table", row_estimate: null }, filter)).toBe(shown);
  });

  it("matches saved queries by name or folder", () => {
    expect(matchesSaved(q(1, "Daily", "Reports/Orders"), "ord")).toBe(true);
    expect(matchesSaved(q(2, "Big orders"), "ord")).toBe(true);
    expect(matchesSaved(q(3, "Daily", "Reports"), "ord")).toBe(false);
  });
});

describe("groupByFolder", () => {
  it("puts the unfiled queries first, then folders in locale order", () => {
    const groups = groupByFolder([
      q(1, "a", "zeta"),
      q(2, "b"),
      q(3, "c", " Alpha "),
      q(4, "d", "alpha"),
      q(5, "e", "  "),
    ]);
    expect(groups.map((g) => [g.folder, g.queries.map((x) => x.id)])).toEqual([
      ["", [2, 5]],
      ["alpha", [4]],
      ["Alpha", [3]],
      ["zeta", [1]],
    ]);
  });
});
