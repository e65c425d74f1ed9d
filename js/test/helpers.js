// What the tests share: the native tool run on the same input, files read back, JSON compared.
import { execFile } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { mkdtemp, readFile, readdir, rm, copyFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, basename } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

export const root = fileURLToPath(new URL('../..', import.meta.url));
export const pinInputs = join(root, 'tests/engine/pin/inputs');
export const formatFixtures = join(root, 'tools/autoeq/tests/fixtures/formats');
export const tool = process.env.AMEQ_AUTOEQ ?? join(root, 'build/release/tools/autoeq/ameq-autoeq');

// The tool's command-line form of the package's options object.
export function toolArgs(options) {
  return Object.entries(options).flatMap(([k, v]) => [`--${k}`, ...(Array.isArray(v) ? v.map(String) : [String(v)])]);
}

// Runs the tool in a scratch folder on copies of the inputs (so the names it prints are bare) and
// returns the files of its output set by name (with the --json summary for a single input) and the
// list of files it wrote.
export async function runTool(inputs, options = {}, extra = []) {
  const dir = await mkdtemp(join(tmpdir(), 'ameq-js-'));
  try {
    for (const f of inputs) await copyFile(f, join(dir, basename(f)));
    const json = inputs.length === 1 ? ['--json', 'summary.json'] : [];
    const args = [...inputs.map((f) => basename(f)), ...toolArgs(options), ...extra, '--out', 'out', ...json];
    await promisify(execFile)(tool, args, { cwd: dir, maxBuffer: 1 << 26 });
    const out = {};
    const summary = json.length ? await readFile(join(dir, 'summary.json')) : null;
    const files = summary ? JSON.parse(summary).files : (await readdir(join(dir, 'out'))).sort().map((f) => `out/${f}`);
    for (const f of files) out[basename(f)] = await readFile(join(dir, f));
    if (summary) out['summary.json'] = summary;
    return { out, files };
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
}

export const bytes = (v) => (typeof v === 'string' ? Buffer.from(v, 'utf8') : Buffer.from(v));

// The JSON texts with every number taken out, and the pairs of numbers that differ.
export function jsonNumbers(a, b) {
  const number = /-?\d+(?:\.\d+)?(?:[eE][-+]?\d+)?/g;
  const pairs = [];
  const na = String(a).match(number) ?? [], nb = String(b).match(number) ?? [];
  for (let i = 0; i < Math.max(na.length, nb.length); ++i) if (na[i] !== nb[i]) pairs.push([na[i], nb[i]]);
  return { shapeA: String(a).replace(number, '#'), shapeB: String(b).replace(number, '#'), differing: pairs };
}

// Whether the native C library here is x86-64's with fused multiply-add, whose log, exp, pow and
// kin the module's round as (elsewhere they round otherwise in a few last bits).
export function nativeFusesProducts() {
  if (process.arch !== 'x64') return false;
  try {
    return /^flags\s*:.*\bfma\b/m.test(readFileSync('/proc/cpuinfo', 'utf8'));
  } catch {
    return false;
  }
}
