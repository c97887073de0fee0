// Paint timing of the grid, for end-to-end measurements: the time from the
// moment a grid is handed its rows to the first frame painted after that.
// Scripts read window.__zcGridPaints; nothing in the page depends on it.

export interface PaintTiming {
  rows: number;
  columns: number;
  ms: number;
}

const KEPT = 50;

declare global {
  interface Window {
    __zcGridPaints?: PaintTiming[];
  }
}

/** Resolves once the frame after the current one has been painted. */
export function afterPaint(): Promise<void> {
  return new Promise((resolve) => {
    requestAnimationFrame(() => {
      // A message posted in the frame callback is delivered after that frame's paint.
      const channel = new MessageChannel();
      channel.port1.onmessage = () => resolve();
      channel.port2.postMessage(null);
    });
  });
}

/** Starts timing a hand-over of rows; the figure lands in window.__zcGridPaints. */
export function notePaint(rows: number, columns: number): void {
  if (typeof window === "undefined" || typeof requestAnimationFrame !== "function") return;
  const start = performance.now();
  void afterPaint().then(() => {
    const list = (window.__zcGridPaints ??= []);
    list.push({ rows, columns, ms: performance.now() - start });
    if (list.length > KEPT) list.splice(0, list.length - KEPT);
  });
}
