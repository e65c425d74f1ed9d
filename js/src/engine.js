// The engine's C interface over the WebAssembly module: memory in and out, strings, statuses.
// Every function here frees what it allocates before it returns or throws.
import createAmeqModule from '../dist/ameq_autoeq.mjs';

const utf8 = new TextEncoder();

// The module's bytes: read from beside this file (Node) or fetched from the same place (browser).
async function wasmBytes() {
  const url = new URL('../dist/ameq_autoeq.wasm', import.meta.url);
  if (url.protocol === 'file:') {
    const { readFile } = await import('node:fs/promises');
    return readFile(url);
  }
  const response = await fetch(url);
  if (!response.ok) throw new Error(`ameq: cannot load ${url} (${response.status})`);
  return new Uint8Array(await response.arrayBuffer());
}

// One instance of the module and the helpers that move values across its boundary.
export class Engine {
  constructor(module) {
    this.m = module;
  }

  static async load(wasmBinary) {
    return new Engine(await createAmeqModule({ wasmBinary: wasmBinary ?? (await wasmBytes()) }));
  }

  string(ptr) {
    return ptr ? this.m.UTF8ToString(ptr) : null;
  }

  // Runs body(ptr) with text (a string or bytes) copied in, NUL-terminated, and frees it after.
  withBytes(text, body) {
    const bytes = typeof text === 'string' ? utf8.encode(text) : text;
    const ptr = this.m._malloc(bytes.length + 1);
    if (!ptr) throw new Error('ameq: out of memory');
    try {
      this.m.HEAPU8.set(bytes, ptr);
      this.m.HEAPU8[ptr + bytes.length] = 0;
      return body(ptr, bytes.length);
    } finally {
      this.m._free(ptr);
    }
  }

  // Runs body(ptr) with a Float64Array (or array of numbers) copied in.
  withDoubles(values, body) {
    const ptr = this.m._malloc(Math.max(8, values.length * 8));
    if (!ptr) throw new Error('ameq: out of memory');
    try {
      this.m.HEAPF64.set(values, ptr / 8);
      return body(ptr);
    } finally {
      this.m._free(ptr);
    }
  }

  // Runs body(ptrs) with an array of 32-bit pointers (or integers) copied in.
  withPointers(values, body) {
    const ptr = this.m._malloc(Math.max(4, values.length * 4));
    if (!ptr) throw new Error('ameq: out of memory');
    try {
      this.m.HEAPU32.set(values, ptr / 4);
      return body(ptr);
    } finally {
      this.m._free(ptr);
    }
  }

  // Runs body(ptrs) with each string copied in and an array of their pointers.
  withStrings(list, body) {
    const ptrs = [];
    try {
      for (const s of list) {
        const bytes = utf8.encode(s);
        const p = this.m._malloc(bytes.length + 1);
        if (!p) throw new Error('ameq: out of memory');
        ptrs.push(p);
        this.m.HEAPU8.set(bytes, p);
        this.m.HEAPU8[p + bytes.length] = 0;
      }
      return this.withPointers(ptrs, body);
    } finally {
      for (const p of ptrs) this.m._free(p);
    }
  }

  // A copy of n doubles at ptr (null for a null pointer).
  doubles(ptr, n) {
    return ptr ? this.m.HEAPF64.slice(ptr / 8, ptr / 8 + n) : null;
  }

  // Calls fn(outPtrs...) with `count` scratch slots of 8 bytes and returns [fn's value, slots].
  withScratch(count, body) {
    const ptr = this.m._malloc(8 * count);
    if (!ptr) throw new Error('ameq: out of memory');
    try {
      const slots = Array.from({ length: count }, (_, i) => ptr + 8 * i);
      return body(...slots);
    } finally {
      this.m._free(ptr);
    }
  }

  // The names a C enumerator function gives for 0, 1, ... until NULL.
  names(fn) {
    const out = [];
    for (let i = 0; ; ++i) {
      const name = this.string(fn(i));
      if (name === null) return out;
      out.push(name);
    }
  }
}

// An Error with the engine's message and its status (1 a run error, 2 an input error).
export function engineError(message, status = 2) {
  const e = new Error(message);
  e.status = status;
  return e;
}
