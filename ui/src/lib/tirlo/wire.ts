// The pure half of the command client: addresses, request bodies and the
// reading of a command's reply. Kept apart from the fetch calls so the rules
// that decide success and failure can be exercised without a web view.
import { decode, encode } from "@msgpack/msgpack";

export const BASE = "tirlo://localhost";
export const EVENTS_URL = `${BASE}/__events`;

export function commandUrl(name: string): string {
  return `${BASE}/__cmd/${name}`;
}

/** The raised error of a failed command; its text is what screens show. */
export class CommandError extends Error {
  readonly command: string;

  constructor(command: string, body: string) {
    super(`tirlo command "${command}" failed: ${body}`);
    this.name = "CommandError";
    this.command = command;
  }
}

/**
 * Encodes the positional arguments of a call. The result is always a fresh
 * Uint8Array that owns its buffer: WebKitGTK crashes on a Blob body, and a
 * view into the encoder's larger scratch buffer would send stray bytes on some
 * engines. Undefined travels as nil, like null.
 */
export function encodeArgs(args: readonly unknown[]): Uint8Array<ArrayBuffer> {
  const plain = args.map((a) => (a === undefined ? null : a));
  const encoded = encode(plain);
  const body = new Uint8Array(encoded.byteLength);
  body.set(encoded);
  return body;
}

/**
 * Turns one command reply into its decoded value, or throws the
 * CommandError of the failure. A reply fails when the framework marks it with
 * "x-tirlo-status: error" or when the HTTP status is not a success; its body
 * is then the failure's text.
 */
export function readReply(name: string, httpStatus: number, tirloStatus: string | null, body: Uint8Array): unknown {
  if (replyFailed(httpStatus, tirloStatus)) {
    throw new CommandError(name, new TextDecoder().decode(body));
  }
  return decode(body);
}

/** Whether a reply is a failure, whose body is then its text. */
export function replyFailed(httpStatus: number, tirloStatus: string | null): boolean {
  return tirloStatus === "error" || httpStatus < 200 || httpStatus >= 300;
}

/** Decodes one long-poll answer into its [name, payload] pairs. */
export function readEventBatch(body: Uint8Array): Array<[string, unknown]> {
  const value = decode(body);
  if (!Array.isArray(value)) {
    throw new Error("events: the answer is not a list");
  }
  return value.map((pair) => {
    if (!Array.isArray(pair) || pair.length !== 2 || typeof pair[0] !== "string") {
      throw new Error("events: malformed event");
    }
    return [pair[0], pair[1]] as [string, unknown];
  });
}

/** The text of any raised value, for the one global error. */
export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (error !== null && typeof error === "object" && "message" in error) {
    return String((error as { message: unknown }).message);
  }
  return String(error);
}
