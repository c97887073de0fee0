// The test page: a minimal MessagePack codec, the command client and the
// event poller, as the interface speaks them over the custom scheme.
"use strict";

function encode(value) {
  const out = [];
  const text = new TextEncoder();
  const put = (v) => {
    if (v === null || v === undefined) out.push(0xc0);
    else if (v === true) out.push(0xc3);
    else if (v === false) out.push(0xc2);
    else if (typeof v === "number" && Number.isInteger(v) && v >= 0 && v < 128) out.push(v);
    else if (typeof v === "number" && Number.isInteger(v) && v >= 0 && v < 2 ** 32) out.push(0xce, v >>> 24, (v >>> 16) & 255, (v >>> 8) & 255, v & 255);
    else if (typeof v === "string") {
      const bytes = text.encode(v);
      if (bytes.length < 32) out.push(0xa0 + bytes.length);
      else out.push(0xda, bytes.length >> 8, bytes.length & 255);
      out.push(...bytes);
    } else if (Array.isArray(v)) {
      out.push(0xdc, v.length >> 8, v.length & 255);
      v.forEach(put);
    } else throw new Error("cannot encode " + typeof v);
  };
  put(value);
  return new Uint8Array(out);
}

function decode(bytes) {
  let at = 0;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const utf8 = new TextDecoder();
  const str = (n) => { const s = utf8.decode(bytes.subarray(at, at + n)); at += n; return s; };
  const arr = (n) => { const a = []; for (let i = 0; i < n; i++) a.push(get()); return a; };
  const map = (n) => { const m = {}; for (let i = 0; i < n; i++) { const k = get(); m[k] = get(); } return m; };
  const get = () => {
    const b = bytes[at++];
    if (b < 0x80) return b;
    if (b >= 0xe0) return b - 256;
    if ((b & 0xf0) === 0x90) return arr(b & 15);
    if ((b & 0xf0) === 0x80) return map(b & 15);
    if ((b & 0xe0) === 0xa0) return str(b & 31);
    switch (b) {
      case 0xc0: return null;
      case 0xc2: return false;
      case 0xc3: return true;
      case 0xcc: return bytes[at++];
      case 0xcd: at += 2; return view.getUint16(at - 2);
      case 0xce: at += 4; return view.getUint32(at - 4);
      case 0xd9: return str(bytes[at++]);
      case 0xda: at += 2; return str(view.getUint16(at - 2));
      case 0xdc: at += 2; return arr(view.getUint16(at - 2));
      case 0xde: at += 2; return map(view.getUint16(at - 2));
      default: throw new Error("cannot decode 0x" + b.toString(16));
    }
  };
  return get();
}

// Calls a command; resolves with its decoded result or rejects with the
// answer's status and text. The body is always a Uint8Array.
async function call(name, args) {
  const response = await fetch("tirlo://localhost/__cmd/" + name, {
    method: "POST",
    headers: { "content-type": "application/msgpack" },
    body: encode(args),
  });
  const bytes = new Uint8Array(await response.arrayBuffer());
  if (!response.ok) {
    const error = new Error(new TextDecoder().decode(bytes));
    error.status = response.status;
    error.marker = response.headers.get("x-tirlo-status");
    throw error;
  }
  return decode(bytes);
}

const received = [];

async function poll() {
  for (;;) {
    try {
      const response = await fetch("tirlo://localhost/__events");
      const batch = decode(new Uint8Array(await response.arrayBuffer()));
      for (const [name, payload] of batch) received.push({ name, payload });
    } catch (error) {
      received.push({ name: "poll-error", payload: String(error) });
      return;
    }
  }
}

window.tirloTest = { call, received };
poll();
requestAnimationFrame(() => requestAnimationFrame(() => call("first_paint", []).catch(() => {})));
