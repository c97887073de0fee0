// The slice dialog's record and how its report reads on screen.
import type { SubsetFormat, SubsetReport } from "../generated/bindings";

export interface SubsetRecord {
  connId: string;
  db: string;
  tables: string[];
  /** The table the slice starts from. */
  table: string | null;
  filter: string;
  limit: number | string | null;
  includeChildren: boolean;
  format: SubsetFormat;
  running: boolean;
  report: SubsetReport | null;
  error: string;
}

const REASONS: Record<string, string> = {
  start: "the rows you picked",
  referenced: "referenced by rows in the slice",
  referencing: "references rows in the slice",
};

/** Why a table is in the slice, in words; a reason this screen does not know is shown as it came. */
export function reasonLabel(reason: string): string {
  return REASONS[reason] ?? reason;
}
