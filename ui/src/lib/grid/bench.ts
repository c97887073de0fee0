// A page-level measurement of the grid for benchmark scripts: hands a fresh
// grid rows × columns of text and times the first painted frame, then a run
// of scroll steps. Scripts call window.__zcGridBench(rows, columns).
import { mount, unmount, flushSync } from "svelte";
import ResultGrid from "../../components/grid/ResultGrid.svelte";
import { afterPaint } from "./paint";
import { ROW_HEIGHT } from "./window";

export interface GridBenchResult {
  rows: number;
  columns: number;
  /** From handing over the rows to the first frame painted with them. */
  firstPaintMs: number;
  /** Mean time from a scroll step to the frame painted after it. */
  scrollStepMs: number;
  scrollSteps: number;
  /** The script's share of a scroll step: updating the drawn rows. */
  scrollScriptMs: number;
}

declare global {
  interface Window {
    __zcGridBench?: (rows?: number, columns?: number) => Promise<GridBenchResult>;
  }
}

function sampleRows(rowCount: number, columnCount: number): (string | null)[][] {
  const rows: (string | null)[][] = [];
  for (let r = 0; r < rowCount; r++) {
    const row: (string | null)[] = [];
    for (let c = 0; c < columnCount; c++) {
      row.push(c === 0 ? String(r + 1) : r % 11 === c ? null : `value ${r}-${c}`);
    }
    rows.push(row);
  }
  return rows;
}

export async function gridBench(rowCount = 2000, columnCount = 10): Promise<GridBenchResult> {
  const columns = Array.from({ length: columnCount }, (_, c) => `column_${c}`);
  const columnTypes = columns.map(() => "VARCHAR");
  const rows = sampleRows(rowCount, columnCount);
  const host = document.createElement("div");
  host.style.cssText = "position:fixed;inset:0;z-index:9999;background:var(--bg)";
  document.body.append(host);
  try {
    await afterPaint();
    const start = performance.now();
    const grid = mount(ResultGrid, { target: host, props: { columns, columnTypes, rows } });
    flushSync();
    await afterPaint();
    const firstPaintMs = performance.now() - start;
    const scroller = host.querySelector<HTMLElement>("[data-testid=result-grid]");
    const steps = 60;
    let scrollTotal = 0;
    let scriptTotal = 0;
    if (scroller) {
      const stepPx = Math.max(ROW_HEIGHT, (rowCount * ROW_HEIGHT) / steps);
      for (let i = 1; i <= steps; i++) {
        const stepStart = performance.now();
        scroller.scrollTop = i * stepPx;
        scroller.dispatchEvent(new Event("scroll"));
        flushSync();
        scriptTotal += performance.now() - stepStart;
        await afterPaint();
        scrollTotal += performance.now() - stepStart;
      }
    }
    void unmount(grid);
    return {
      rows: rowCount,
      columns: columnCount,
      firstPaintMs,
      scrollStepMs: scroller ? scrollTotal / steps : 0,
      scrollSteps: scroller ? steps : 0,
      scrollScriptMs: scroller ? scriptTotal / steps : 0,
    };
  } finally {
    host.remove();
  }
}

export function installGridBench(): void {
  window.__zcGridBench = gridBench;
}
