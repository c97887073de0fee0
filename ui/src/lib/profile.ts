// The figures of the column profile dialog: shares, bar lengths and the note
// that says what was examined.
import type { ColumnProfile } from "../generated/bindings";

/** Counts with the digit grouping of the page's locale. */
export function grouped(n: number, locale?: string): string {
  return new Intl.NumberFormat(locale).format(n);
}

/** A count's share of the total in whole percent; 0 for an empty total. */
export function share(count: number, total: number): number {
  return total > 0 ? Math.round((count / total) * 100) : 0;
}

/** A top value's bar length in percent of the most frequent one, at least 3. */
export function barPercent(count: number, largest: number): number {
  return Math.max(3, largest > 0 ? Math.round((count / largest) * 100) : 0);
}

/** The note above the figures; a sampled note goes on with the whole-column button. */
export function profileNote(data: ColumnProfile, wholeColumn: boolean, locale?: string): string {
  if (data.sampled) {
    return `These figures describe the first ${grouped(data.total, locale)} rows, scanned in ${data.elapsed_ms} ms. `;
  }
  const scope = wholeColumn ? "Whole column" : "Whole table";
  return `${scope} — ${grouped(data.total, locale)} rows in ${data.elapsed_ms} ms.`;
}

/** The open profile dialog: one column of the table tab's table. */
export interface ProfileRecord {
  column: string;
  table: string;
  loading: boolean;
  data: ColumnProfile | null;
  error: string;
  wholeColumn: boolean;
}
