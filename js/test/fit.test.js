// The package's outputs beside the native tool's for the same inputs and options: the bell file,
// the CSV and the equaliser files (for an average bells.txt and positions.csv) byte for byte; the
// JSON summary byte for byte but for figures, which agree to 1e-11 relative, and the FIR files
// byte for byte or (where the FIR at the fit rate differs) with taps within 1e-6 of the largest.
// The module's log, log10, log2, exp and pow round as the native C library's on x86-64 with fused
// multiply-add, and its sin, cos, tan and atan2 are correctly rounded (js/libm/), as the native
// ones are for all but about one argument in seven hundred; where those few misround, the fits
// absorb it and show it only in the figures' last digits. A fit none of whose trig arguments the
// native library misrounds gives the tool's summary byte for byte. The FIR at the equalisers'
// other rate (44100 Hz) comes from the same resampler as the tool's: byte for byte the tool's
// wherever the FIR at the fit rate is.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { join, basename } from 'node:path';
import { loadAutoeq, readWav } from '../src/index.js';
import { runTool, pinInputs, formatFixtures, bytes, jsonNumbers, nativeFusesProducts } from './helpers.js';

const aeq = await loadAutoeq();

async function wavInput(path) {
  const wav = readWav(await readFile(path), basename(path));
  return { impulse: wav.channels[0], rate: wav.rate, name: basename(path) };
}
async function textInput(path) {
  return { text: await readFile(path), name: basename(path) };
}

// Figures agree to 1e-11 relative (the largest difference seen is 5e-13); byte for byte when
// `exact` and the native library's rounding is the one the module reproduces.
function assertSummaryMatches(mine, theirs, exact) {
  if (exact && nativeFusesProducts()) assert.ok(bytes(mine).equals(theirs), 'summary.json: not the tool\'s bytes');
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

function assertSameAsTool(result, tool, formats, exactSummary) {
  for (const f of formats) assert.ok(bytes(result.outputs[f]).equals(tool.out[f]), `${f} differs from the tool's`);
  assertSummaryMatches(result.outputs['summary.json'], tool.out['summary.json'], exactSummary);
}

// exactSummary: the fits where the native trig misrounds none of the arguments that reach a figure
// (in the others it misrounds some of the FFT's twiddles, the smoothing's rotation, the tapers'
// and the bells' sines and cosines).
const cases = [
  ...['pos1.wav', 'pos2.wav', 'pos3.wav'].map((f) => ({ file: join(pinInputs, f), options: {}, read: wavInput, exactSummary: f === 'pos3.wav' })),
  ...['pos1.wav', 'pos3.wav'].map((f) => ({ file: join(pinInputs, f), options: { kind: 'headphone' }, read: wavInput })),
  { file: join(pinInputs, 'response.txt'), options: {}, read: textInput },
  { file: join(pinInputs, 'pos2.wav'), options: { bells: 6, band: [30, 12000], 'max-q': 6, 'max-boost': 3, smoothing: '1/3', 'fir-taps': 0 }, read: wavInput },
  ...['utf16le.txt', 'semicolon.csv', 'quoted_decimal_comma.csv', 'crlf.txt', 'descending.txt'].map((f) => ({
    file: join(formatFixtures, f), options: { bells: 4, tilt: -0.5 }, read: textInput,
  })),
];

for (const c of cases) {
  const label = `${basename(c.file)} ${JSON.stringify(c.options)}`;
  test(`${label}: bells.txt, response.csv and summary.json as the tool's`, async () => {
    const tool = await runTool([c.file], c.options);
    const result = aeq.fit(await c.read(c.file), c.options, { files: tool.files });
    assertSameAsTool(result, tool, ['bells.txt', 'response.csv', 'config.txt', 'camilladsp.yml'], c.exactSummary);
    const wavs = Object.keys(tool.out).filter((f) => f.endsWith('.wav'));
    assert.deepEqual(Object.keys(result.outputs).filter((f) => f.endsWith('.wav')), wavs);
    const sameFir = wavs.includes('fir.wav') && bytes(result.outputs['fir.wav']).equals(tool.out['fir.wav']);
    for (const f of wavs) assertFirMatches(bytes(result.outputs[f]), tool.out[f], f, sameFir);
    assert.equal(result.bells.length, tool.out['bells.txt'].toString().match(/^Filter /gm)?.length ?? 0);
  });
}

test("three positions averaged with weights: bells.txt and positions.csv as the tool's", async () => {
  const files = ['pos1.wav', 'pos2.wav', 'pos3.wav'].map((f) => join(pinInputs, f));
  const tool = await runTool(files, {}, ['--weights', '2,1,1']);
  const inputs = await Promise.all(files.map(wavInput));
  const result = aeq.fitAverage(inputs, {}, { weights: [2, 1, 1], files: tool.files });
  for (const f of ['bells.txt', 'positions.csv']) assert.ok(bytes(result.outputs[f]).equals(tool.out[f]), `${f} differs`);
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
