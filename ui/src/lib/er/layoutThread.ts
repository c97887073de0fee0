// Lays an ER diagram out on a thread of its own, so that the page stays
// live while a diagram of thousands of tables is placed. Where no such
// thread can be had, the page lays it out itself, after letting the note
// that says so be painted.
import { layoutDiagram, type Direction, type LayoutEdge, type Positions, type Size, type Spacing } from "./layout";
import { layoutRequest, positionsOf, type LayoutAnswer } from "./layoutRequest";

type Waiting = { resolve: (a: LayoutAnswer) => void; reject: (e: unknown) => void };

let worker: Worker | null | undefined;
let nextId = 0;
const waiting = new Map<number, Waiting>();

function failAll(error: unknown): void {
  for (const w of waiting.values()) w.reject(error);
  waiting.clear();
}

/** The layout thread, started on first use; null where the page cannot start one. */
function layoutThread(): Worker | null {
  if (worker !== undefined) return worker;
  if (typeof Worker === "undefined") return (worker = null);
  try {
    const w = new Worker(new URL("./layout.worker.ts", import.meta.url), { type: "module" });
    w.onmessage = (event: MessageEvent<LayoutAnswer>) => {
      const entry = waiting.get(event.data.id);
      waiting.delete(event.data.id);
      entry?.resolve(event.data);
    };
    w.onerror = (event) => {
      event.preventDefault();
      // A thread that failed once is not trusted again; the page lays out from now on.
      worker = null;
      w.terminate();
      failAll(new Error(event.message || "the layout thread failed"));
    };
    worker = w;
  } catch {
    worker = null;
  }
  return worker;
}

/** Two animation frames: the page paints what it has before a long piece of work starts. */
export function paintFirst(): Promise<void> {
  if (typeof requestAnimationFrame === "undefined") return Promise.resolve();
  return new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve())));
}

/** `layoutDiagram` of the tables, worked out off the page's thread where possible. */
export async function layOut(
  names: readonly string[],
  edges: readonly LayoutEdge[],
  direction: Direction,
  spacing: Spacing,
  sizes: Map<string, Size>,
): Promise<Positions> {
  const thread = layoutThread();
  if (thread) {
    const request = layoutRequest(++nextId, names, edges, direction, spacing, sizes);
    try {
      const answer = await new Promise<LayoutAnswer>((resolve, reject) => {
        waiting.set(request.id, { resolve, reject });
        thread.postMessage(request, [
          request.widths.buffer,
          request.heights.buffer,
          request.from.buffer,
          request.to.buffer,
        ]);
      });
      return positionsOf(names, answer.corners);
    } catch {
      // Laid out below instead.
    }
  }
  await paintFirst();
  return layoutDiagram(
    names.map((name) => ({ name })),
    edges,
    direction,
    spacing,
    sizes,
  );
}
