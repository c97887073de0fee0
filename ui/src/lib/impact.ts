// The sentences of the write-impact panel: what each write of a script would
// touch, said the way a person reads it before confirming a production write.
import type { WriteImpact } from "../generated/bindings";

/** How long a sample cell may get before it is cut. */
const SAMPLE_CELL_CHARS = 40;

/** A count followed by " row" or " rows", in the locale's number format. */
export function rowCount(rows: number, locale?: string): string {
  return new Intl.NumberFormat(locale).format(rows) + (rows === 1 ? " row" : " rows");
}

/** The line of one impact that has no count: shown in bold, its note beside it. */
export function notCountedLine(impact: Pick<WriteImpact, "verb" | "table">): string {
  return impact.table ? `${impact.verb} ${impact.table}: not counted.` : `${impact.verb}: not counted.`;
}

/** The line of one counted impact, and whether it is drawn as a danger. */
export function countedLine(impact: WriteImpact, locale?: string): { text: string; danger: boolean } {
  const rows = impact.rows ?? 0;
  const n = rowCount(rows, locale);
  const t = impact.table || "the table";
  let text: string;
  switch (impact.verb) {
    case "DELETE":
      text = `Deletes ${n} from ${t}`;
      break;
    case "UPDATE":
      text = `Updates ${n} in ${t}`;
      break;
    case "TRUNCATE":
      text = `Empties ${t} — ${n}`;
      break;
    case "DROP TABLE":
      text = `Drops ${t} and its ${n}`;
      break;
    default:
      text = `${impact.verb} ${t}: ${n}`;
  }
  if (impact.whole_table && (impact.verb === "UPDATE" || impact.verb === "DELETE")) {
    text += " — every row, there is no WHERE clause";
  }
  return { text, danger: impact.whole_table && rows > 0 };
}

/** One sample cell as shown: NULL marked, long text cut to 40 characters and "…". */
export function sampleCell(value: string | null): { text: string; isNull: boolean } {
  if (value === null || value === undefined) return { text: "NULL", isNull: true };
  const chars = Array.from(value);
  if (chars.length <= SAMPLE_CELL_CHARS) return { text: value, isNull: false };
  return { text: chars.slice(0, SAMPLE_CELL_CHARS).join("") + "…", isNull: false };
}

/** The line under a sample that holds only some of the rows, or null. */
export function sampleNote(impact: Pick<WriteImpact, "rows" | "sample">, locale?: string): string | null {
  if (impact.rows === null || impact.sample.length === 0 || impact.rows <= impact.sample.length) return null;
  return `The first ${impact.sample.length} of ${new Intl.NumberFormat(locale).format(impact.rows)}.`;
}

/** Whether the panel closes with the reminder that counts can change. */
export function anyCounted(impacts: readonly WriteImpact[]): boolean {
  return impacts.some((i) => i.rows !== null && i.rows !== undefined);
}
