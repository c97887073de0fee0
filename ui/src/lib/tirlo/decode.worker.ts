// Decodes large command replies away from the page's thread.
import { decode } from "@msgpack/msgpack";
import type { DecodeAnswer, DecodeRequest } from "./decodeThread";

self.onmessage = (event: MessageEvent<DecodeRequest>) => {
  const { id, bytes } = event.data;
  let answer: DecodeAnswer;
  try {
    answer = { id, value: decode(bytes) };
  } catch (e) {
    answer = { id, error: e instanceof Error ? e.message : String(e) };
  }
  (self as unknown as Worker).postMessage(answer);
};
