// Which columns a chart can plot, and the columns it starts with.
import { readNumber, type Row } from "../grid/cells";

const SAMPLE_ROWS = 200;
const NUMERIC_SHARE = 0.6;

/**
 * A column is numeric when, among its first 200 rows, some cell holds a value
 * and at least 60 % of the cells that hold one read as finite numbers.
 */
export function numericColumns(columnCount: number, rows: readonly Row[]): boolean[] {
  const sample = rows.slice(0, SAMPLE_ROWS);
  const result: boolean[] = [];
  for (let c = 0; c < columnCount; c++) {
    let filled = 0;
    let numbers = 0;
    for (const row of sample) {
      const cell = row[c];
      if (cell === null || cell === undefined || cell === "") continue;
      filled += 1;
      if (readNumber(cell) !== null) numbers += 1;
    }
    result.push(filled > 0 && numbers >= NUMERIC_SHARE * filled);
  }
  return result;
}

export interface ChartChoice {
  x: number;
  series: number[];
}

/** The label column and first series, or null when nothing is numeric. */
export function firstChoice(numeric: readonly boolean[]): ChartChoice | null {
  const numericAt = numeric.flatMap((isNumeric, i) => (isNumeric ? [i] : []));
  if (numericAt.length === 0) return null;
  const text = numeric.indexOf(false);
  // With every column numeric the first one labels the items.
  const x = text >= 0 ? text : numericAt.length > 1 ? numericAt[0] : 0;
  const series = numericAt.find((i) => i !== x) ?? numericAt[0];
  return { x, series: [series] };
}
