// Very large command replies are decoded on a thread of their own. Handing
// a decoded value back to the page is no cheaper than decoding it there: the
// page copies every object of it again, and the thread's start and the
// bytes' copy come on top. A reply of a few megabytes (a column map, the
// result sets of a script of thousands of statements) is decoded faster on
// the page itself; only replies far larger, whose decoding would hold the
// page for seconds, gain from a thread. Where no such thread can be had, the
// page decodes every reply itself.
import { decode } from "@msgpack/msgpack";

/** Replies of at least this many bytes are decoded off the page's thread. */
export const OFF_THREAD_BYTES = 16 * 1024 * 1024;

export interface DecodeRequest {
  id: number;
  bytes: Uint8Array;
}
export type DecodeAnswer = { id: number; value: unknown } | { id: number; error: string };

type Waiting = { resolve: (v: unknown) => void; reject: (e: unknown) => void; fallback: Uint8Array };

let worker: Worker | null | undefined;
let nextId = 0;
const waiting = new Map<number, Waiting>();

function decodeThread(): Worker | null {
  if (worker !== undefined) return worker;
  if (typeof Worker === "undefined") return (worker = null);
  try {
    const w = new Worker(new URL("./decode.worker.ts", import.meta.url), { type: "module" });
    w.onmessage = (event: MessageEvent<DecodeAnswer>) => {
      const entry = waiting.get(event.data.id);
      waiting.delete(event.data.id);
      if (!entry) return;
      if ("error" in event.data) entry.reject(new Error(event.data.error));
      else entry.resolve(event.data.value);
    };
    w.onerror = (event) => {
      event.preventDefault();
      // A thread that failed once is not used again; what it held is decoded here.
      worker = null;
      w.terminate();
      for (const entry of waiting.values()) {
        try {
          entry.resolve(decode(entry.fallback));
        } catch (e) {
          entry.reject(e);
        }
      }
      waiting.clear();
    };
    worker = w;
  } catch {
    worker = null;
  }
  return worker;
}

/**
 * The decoded reply `body`, decoded off the page's thread where one can be
 * had; callers send only replies of OFF_THREAD_BYTES or more this way.
 */
export function decodeOffThread(body: Uint8Array): Promise<unknown> {
  const thread = decodeThread();
  if (thread === null) return Promise.resolve(decode(body));
  const id = ++nextId;
  return new Promise((resolve, reject) => {
    waiting.set(id, { resolve, reject, fallback: body });
    // A copy of the bytes goes over; the page keeps its own for the case that the thread fails.
    thread.postMessage({ id, bytes: body } satisfies DecodeRequest);
  });
}
