// The program's commands timed in its page: each sent as the page's own
// client sends it and timed from the request sent to the answer's bytes in
// hand, so the figure holds the transport a user waits for.
import { decode, encode } from "@msgpack/msgpack";

const PAGE_FETCH = `
  const done = arguments[arguments.length - 1];
  const [name, body, runs, warmups, keep] = arguments;
  (async () => {
    const times = [];
    let bytes = null;
    for (let i = -warmups; i < runs; i++) {
      const started = performance.now();
      const response = await fetch("/__cmd/" + name, {
        method: "POST",
        headers: { "content-type": "application/msgpack" },
        body: new Uint8Array(body),
      });
      const answer = await response.arrayBuffer();
      const ms = performance.now() - started;
      if (!response.ok) throw new Error(name + " answered " + response.status + ": " + new TextDecoder().decode(answer));
      if (i >= 0) times.push(ms);
      if (keep && bytes === null) bytes = Array.from(new Uint8Array(answer));
    }
    times.sort((a, b) => a - b);
    return { ms: times[Math.floor(times.length / 2)], bytes };
  })().then(done, (error) => done({ error: String(error) }));`;

// Sends command `name` with `args` `warmups` times untimed, then `times`
// times timed; the median time and, when `keep` is set, the first answer
// decoded and its size in bytes.
export async function timedPageCommand(driver, name, args, { times = 1, warmups = 0, keep = false } = {}) {
  const result = await driver.executeAsyncScript(PAGE_FETCH, name, Array.from(encode(args)), times, warmups, keep);
  if (result.error) throw new Error(result.error);
  return {
    ms: result.ms,
    answer: keep ? decode(new Uint8Array(result.bytes)) : undefined,
    bytes: keep ? result.bytes.length : undefined,
  };
}
