// Times a default fit of one measurement in WebAssembly (this package, in Node) beside the native
// tool on the same file, each the median of five runs, and prints the ratio.
//   node bench/fit_time.mjs [IMPULSE.wav] [TOOL]
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join, resolve } from 'node:path';
import { loadAutoeq, readWav } from '../src/index.js';

const root = new URL('../..', import.meta.url).pathname;
const file = resolve(process.argv[2] ?? join(root, 'tests/engine/pin/inputs/pos1.wav'));
const tool = process.argv[3] ?? join(root, 'build/release/tools/autoeq/ameq-autoeq');
const median = (xs) => xs.sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const runs = 5;

const aeq = await loadAutoeq();
const wav = readWav(readFileSync(file), basename(file));
const wasm = [];
for (let i = 0; i < runs; ++i) {
  const t = performance.now();
  aeq.fit({ impulse: wav.channels[0], rate: wav.rate, name: basename(file) });
  wasm.push((performance.now() - t) / 1000);
}

const dir = mkdtempSync(join(tmpdir(), 'ameq-bench-'));
const native = [];
for (let i = 0; i < runs; ++i) {
  const t = performance.now();
  execFileSync(tool, [file, '--out', join(dir, `out${i}`)], { stdio: 'ignore' });
  native.push((performance.now() - t) / 1000);
}
rmSync(dir, { recursive: true, force: true });

const w = median(wasm), n = median(native);
console.log(`${basename(file)}: WebAssembly fit ${w.toFixed(3)} s, native tool (whole run) ${n.toFixed(3)} s, ratio ${(w / n).toFixed(2)}`);
