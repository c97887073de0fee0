// Test support: keeps a value's derived fields read under an effect, as the
// screen that shows them does, so that they are worked out once per change
// instead of afresh at every read from the test.
import { flushSync } from "svelte";

export function tracked<T>(value: T, read: (v: T) => unknown): () => void {
  const stop = $effect.root(() => {
    $effect(() => {
      read(value);
    });
  });
  flushSync();
  return stop;
}
