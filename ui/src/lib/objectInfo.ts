// The figures of the object information dialog that are worked out from
// the server's answer rather than shown as they came.
import type { ColumnInfo } from "../generated/bindings";

/** The figure "Primary key": the key columns' names, or a dash without any. */
export function primaryKeyText(columns: readonly ColumnInfo[]): string {
  const names = columns.filter((c) => c.key === "PRI").map((c) => c.name);
  return names.length > 0 ? names.join(", ") : "—";
}
