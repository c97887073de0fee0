// The command client every screen and the generated bindings use
// ("@tirlo/runtime"): `invoke` calls one command over the custom scheme, and
// `eventStore` gives access to the events the back end pushes through the
// long-poll.
import { EVENTS_URL, commandUrl, encodeArgs, readEventBatch, readReply, replyFailed } from "./wire";
import { OFF_THREAD_BYTES, decodeOffThread } from "./decodeThread";
import { EventHub, backoffDelay } from "./events";
import type { Events } from "../../generated/bindings";

export { CommandError, errorText } from "./wire";

/**
 * Calls a command with its positional arguments and resolves to the decoded
 * reply. A failed command rejects with a CommandError; a request the web view
 * itself refuses rejects with the platform's own error.
 */
export async function invoke<T = unknown>(name: string, ...args: unknown[]): Promise<T> {
  const response = await fetch(commandUrl(name), {
    method: "POST",
    headers: { "content-type": "application/msgpack" },
    body: encodeArgs(args),
  });
  const body = new Uint8Array(await response.arrayBuffer());
  const tirloStatus = response.headers.get("x-tirlo-status");
  if (body.byteLength >= OFF_THREAD_BYTES && !replyFailed(response.status, tirloStatus)) {
    return (await decodeOffThread(body)) as T;
  }
  return readReply(name, response.status, tirloStatus, body) as T;
}

const hub = new EventHub();
let polling = false;

function wait(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

async function pollOnce(): Promise<void> {
  const response = await fetch(EVENTS_URL, { headers: { accept: "application/msgpack" } });
  if (!response.ok) throw new Error(`events ${response.status}`);
  hub.deliver(readEventBatch(new Uint8Array(await response.arrayBuffer())));
}

async function pollLoop(): Promise<void> {
  let failures = 0;
  // The loop never gives up: it only waits longer, up to two seconds.
  while (hub.hasSubscribers()) {
    try {
      await pollOnce();
      failures = 0;
    } catch {
      failures += 1;
      await wait(backoffDelay(failures));
    }
  }
  polling = false;
}

/**
 * The events of one name. A subscriber first gets the last payload of that
 * name (undefined when none has come yet), then every later one; the payload
 * types are the generated bindings'.
 */
export function eventStore<K extends keyof Events>(
  name: K,
): { subscribe(callback: (payload: Events[K] | undefined) => void): () => void } {
  return {
    subscribe(callback) {
      const unsubscribe = hub.subscribe(name, (payload) => callback(payload as Events[K] | undefined));
      if (!polling) {
        polling = true;
        void pollLoop();
      }
      return unsubscribe;
    },
  };
}
