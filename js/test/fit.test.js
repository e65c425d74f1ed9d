// The package's outputs beside the native tool's for the same inputs and options: the bell file,
// the CSV and the equaliser files (for an average bells.txt and positions.csv) byte for byte; the
// JSON summary byte for byte but for figures, which agree to 1e-11 relative, and the FIR files with
// taps within 1e-6 of the largest. The module's log and log10 round as the native C library's and
// its sin, cos, tan and atan2 are correctly rounded (js/libm/), as the native ones are for all but
// about one argument in seven hundred; its exp, pow and log2 (the WebAssembly C library's) differ
// from the native ones in the last bit for one in two thousand: in the FFT's twiddles, the
// smoothing's rotation, the correction curve's tapers, the minimum-phase FIR and the engine's bell
// levels. Most fits absorb that and show it only in the figures' last digits. The cases in
// `diverging` (none at present) do not: their greedy bells agree, but the joint
// least-squares fit of the refinement follows the last-bit differences into another basin, and
// the refined bells differ (with the native C library's results put in for every function, by
// table, every case here is identical); for them the tests check what still holds. The FIR at the
// equalisers' other rate (44100 Hz) comes from the same resampler as the tool's: byte for byte
// the tool's wherever the FIR at the fit rate is.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { join, basename } from 'node:path';
import { loadAutoeq, readWav } from '../src/index.js';
import { runTool, pinInputs, formatFixtures, bytes, jsonNumbers } from './helpers.js';

const aeq = await loadAutoeq();

async function wavInput(path) {
  const wav = readWav(await readFile(path), basename(path));
  return { impulse: wav.channels[0], rate: wav.rate, name: basename(path) };
}
async function textInput(path) {
  return { text: await readFile(path), name: basename(path) };
}

// Figures agree to 1e-11 relative (the largest difference seen is 5e-13).
function assertSummaryMatches(mine, theirs) {
  const { shapeA, shapeB, differing } = jsonNumbers(mine, theirs);
  assert.equal(shapeA, shapeB);
  for (const [a, b] of differing) assert.ok(Math.abs(Number(a) - Number(b)) <= 1e-11 * Math.abs(Number(b)), `${a} vs ${b}`);
}

// An FIR file: the same header and length, taps the same or (where the figures above differ in
// their last bits) within 1e-6 of the largest tap; byte for byte when `exact`.
function assertFirMatches(mine, theirs, name, exact) {
  assert.equal(mine.length, theirs.length, name);
  if (exact) assert.ok(mine.equals(theirs), `${name}: not the tool's bytes`);
  const data = theirs.indexOf('data') + 8;
  assert.ok(mine.subarray(0, data).equals(theirs.subarray(0, data)), `${name}: header`);
  const a = new Float32Array(mine.buffer.slice(mine.byteOffset + data, mine.byteOffset + mine.length));
  const b = new Float32Array(theirs.buffer.slice(theirs.byteOffset + data, theirs.byteOffset + theirs.length));
  const peak = b.reduce((m, v) => Math.max(m, Math.abs(v)), 0);
  for (let i = 0; i < b.length; ++i) assert.ok(Math.abs(a[i] - b[i]) <= 1e-6 * peak, `${name}: tap ${i}: ${a[i]} vs ${b[i]}`);
}

function assertSameAsTool(result, tool, formats) {
  for (const f of formats) assert.ok(bytes(result.outputs[f]).equals(tool.out[f]), `${f} differs from the tool's`);
  assertSummaryMatches(result.outputs['summary.json'], tool.out['summary.json']);
}

const cases = [
  ...['pos1.wav', 'pos2.wav', 'pos3.wav'].map((f) => ({ file: join(pinInputs, f), options: {}, read: wavInput })),
  ...['pos1.wav', 'pos3.wav'].map((f) => ({ file: join(pinInputs, f), options: { kind: 'headphone' }, read: wavInput })),
  { file: join(pinInputs, 'response.txt'), options: {}, read: textInput },
  { file: join(pinInputs, 'pos2.wav'), options: { bells: 6, band: [30, 12000], 'max-q': 6, 'max-boost': 3, smoothing: '1/3', 'fir-taps': 0 }, read: wavInput },
  ...['utf16le.txt', 'semicolon.csv', 'quoted_decimal_comma.csv', 'crlf.txt', 'descending.txt'].map((f) => ({
    file: join(formatFixtures, f), options: { bells: 4, tilt: -0.5 }, read: textInput,
  })),
];

// The cases whose bells differ from the tool's through the C library's rounding (measured). For
// them the analysis and the greedy loop must still be the tool's (the deviation before and after
// the greedy bells to 1e-11), and the refinement's other optimum about as deep (the deviation
// through the bells written within 10% of the tool's; they differed by 0.1% to 6%).
const diverging = new Set([]);
const anotherBasin = 'the joint fit of the refinement lands in another basin from last-bit differences of the C library';

function assertSameUpToTheRefinement(result, tool) {
  const mine = JSON.parse(result.outputs['summary.json']).rms_deviation_db;
  const theirs = JSON.parse(tool.out['summary.json']).rms_deviation_db;
  for (const k of ['before', 'after_greedy']) assert.ok(Math.abs(mine[k] - theirs[k]) <= 1e-11 * theirs[k], `${k}: ${mine[k]} vs ${theirs[k]}`);
  assert.ok(Math.abs(mine.after_bells - theirs.after_bells) <= 0.1 * theirs.after_bells, `after the bells: ${mine.after_bells} vs ${theirs.after_bells}`);
}

for (const c of cases) {
  const label = `${basename(c.file)} ${JSON.stringify(c.options)}`;
  const diverges = diverging.has(label);
  test(`${label}: ${diverges ? anotherBasin : "bells.txt, response.csv and summary.json as the tool's"}`, async () => {
    const tool = await runTool([c.file], c.options);
    const result = aeq.fit(await c.read(c.file), c.options, { files: tool.files });
    const wavs = Object.keys(tool.out).filter((f) => f.endsWith('.wav'));
    assert.deepEqual(Object.keys(result.outputs).filter((f) => f.endsWith('.wav')), wavs);
    // (where a diverging case's bells come out the tool's after all, every file must be)
    if (diverges && !bytes(result.outputs['bells.txt']).equals(tool.out['bells.txt'])) return assertSameUpToTheRefinement(result, tool);
    assertSameAsTool(result, tool, ['bells.txt', 'response.csv', 'config.txt', 'camilladsp.yml']);
    const sameFir = wavs.includes('fir.wav') && bytes(result.outputs['fir.wav']).equals(tool.out['fir.wav']);
    for (const f of wavs) assertFirMatches(bytes(result.outputs[f]), tool.out[f], f, sameFir);
    assert.equal(result.bells.length, tool.out['bells.txt'].toString().match(/^Filter /gm)?.length ?? 0);
  });
}

// The average diverges as the cases above do: the positions' names, weights, levels, arrivals and
// deviations before the bells are the tool's, the deviations after them within 10% (where its
// bells come out the tool's, both files are).
test(`three positions averaged with weights: ${anotherBasin}`, async () => {
  const files = ['pos1.wav', 'pos2.wav', 'pos3.wav'].map((f) => join(pinInputs, f));
  const tool = await runTool(files, {}, ['--weights', '2,1,1']);
  const inputs = await Promise.all(files.map(wavInput));
  const result = aeq.fitAverage(inputs, {}, { weights: [2, 1, 1], files: tool.files });
  const rows = (csv) => String(csv).trim().split('\n').map((l) => l.split(','));
  const mine = rows(result.outputs['positions.csv']), theirs = rows(tool.out['positions.csv']);
  if (bytes(result.outputs['bells.txt']).equals(tool.out['bells.txt'])) assert.ok(bytes(result.outputs['positions.csv']).equals(tool.out['positions.csv']));
  assert.equal(mine.length, 4);
  assert.deepEqual(mine[0], theirs[0]);
  for (let i = 1; i < theirs.length; ++i) {
    assert.deepEqual(mine[i].slice(0, 5), theirs[i].slice(0, 5));
    assert.ok(Math.abs(mine[i][5] - theirs[i][5]) <= 0.1 * theirs[i][5], `${mine[i][0]}: ${mine[i][5]} vs ${theirs[i][5]}`);
  }
  assert.equal(result.figures.positions, 3);
});

test("a target and a microphone calibration given as files: bells.txt as the tool's", async () => {
  const examples = join(pinInputs, '../../../../examples/targets');
  const file = async (f) => ({ name: f, bytes: await readFile(join(examples, f)) });
  const response = join(pinInputs, 'response.txt');
  const tool = await runTool([response], { bells: 6 }, ['--target', join(examples, 'headphone_target.txt'), '--mic-cal', join(examples, 'mic_cal.txt')]);
  const options = { bells: 6, target: await file('headphone_target.txt'), 'mic-cal': await file('mic_cal.txt') };
  const result = aeq.fit(await textInput(response), options);
  assert.ok(bytes(result.outputs['bells.txt']).equals(tool.out['bells.txt']));
  const plain = aeq.fit(await textInput(response), { bells: 6 });
  assert.notEqual(plain.outputs['bells.txt'], result.outputs['bells.txt']);  // the files were taken
});

test("the FIR at 44100 Hz, resampled from the fit's 48000 Hz as the tool resamples it, byte for byte", async () => {
  const file = join(pinInputs, 'pos2.wav');
  const tool = await runTool([file], { 'eq-rate': '44100,48000' });
  const result = aeq.fit(await wavInput(file), { 'eq-rate': '44100,48000' }, { files: tool.files });
  assert.equal(result.fitRate, 48000);
  assert.deepEqual(Object.keys(result.outputs).filter((f) => f.startsWith('fir_')), ['fir_44100.wav', 'fir_48000.wav']);
  for (const f of ['fir.wav', 'fir_44100.wav', 'fir_48000.wav']) assert.ok(bytes(result.outputs[f]).equals(tool.out[f]), f);
  assert.notEqual(result.outputs['fir_44100.wav'].length, result.outputs['fir_48000.wav'].length);
});

test('the result: bells in standard form, curves per bin, the FIR, figures', () => {
  const r = aeq.fit({ text: '20 0\n1000 3\n20000 0\n', name: 'three.txt' }, { bells: 2, 'fir-taps': 256 });
  assert.ok(r.bells.length >= 1 && r.bells.length <= 2);
  for (const b of r.bells) assert.ok(b.fc > 0 && b.q > 0 && Number.isInteger(b.grid.freq));
  assert.equal(r.curves.freq.length, r.curves.smoothed.length);
  assert.ok(r.curves.freq instanceof Float64Array);
  assert.equal(r.fir.taps.length, 256);
  assert.ok(r.outputs['fir.wav'] instanceof Uint8Array);
  assert.equal(typeof r.outputs['response.svg'], 'string');
  assert.ok(r.preampDb <= 0);
  assert.equal(r.fitRate, 48000);
});

test("bad input throws with the engine's message", async () => {
  const malformed = await readFile(join(formatFixtures, '../response_malformed.txt'));
  const bad = [
    [() => aeq.fit({ text: 'hello\n', name: 'x.txt' }), /^x\.txt: no data rows/],
    [() => aeq.fit({ text: '20 0\n1000 3\n20000 0\n' }, { bells: 99 }), /^--bells: the number of bells must lie in 0 \.\. 60$/],
    [() => aeq.fit({ text: '20 0\n1000 3\n20000 0\n' }, { loudness: 1 }), /^--loudness: unknown option$/],
    [() => aeq.fit({ impulse: new Float64Array(100), rate: 44100, name: 'ir' }), /ameq_aeq_measurement_impulse_resampled/],
    [() => aeq.fit({ text: malformed, name: 'm.txt' }), /^m\.txt, line 2: '71\.x' \(level\) is not a number$/],
    [() => aeq.fitAverage([{ text: '20 0\n20000 0\n' }]), /two or more positions/],
  ];
  for (const [run, message] of bad) {
    assert.throws(run, (e) => e instanceof Error && message.test(e.message), String(message));
  }
});

test('the table of options with its defaults', () => {
  const names = aeq.options.map((o) => o.name);
  for (const n of ['bells', 'band', 'max-q', 'max-boost', 'smoothing']) assert.ok(names.includes(n), n);
  assert.equal(aeq.defaults().smoothing, '1/6');
  assert.ok(aeq.formats.includes('bells.txt') && aeq.formats.includes('fir.wav'));
});
