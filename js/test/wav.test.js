// The WAV reader on files built here (each sample format, scaled as audio libraries scale it) and
// the resampler against a sine computed at the new rate.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readWav, resample } from '../src/index.js';

// A RIFF WAVE file of `frames` frames of `channels` channels; write(view, at, value) puts a sample.
function wavBytes({ code, bits, rate = 44100, channels = 1, samples, extensible = false }) {
  const bytes = bits / 8, data = samples.length * bytes, fmtSize = extensible ? 40 : 16;
  const view = new DataView(new ArrayBuffer(20 + fmtSize + 8 + data));
  const tag = (at, s) => [...s].forEach((c, i) => view.setUint8(at + i, c.charCodeAt(0)));
  tag(0, 'RIFF'); view.setUint32(4, view.byteLength - 8, true); tag(8, 'WAVE'); tag(12, 'fmt ');
  view.setUint32(16, fmtSize, true);
  view.setUint16(20, extensible ? 0xfffe : code, true); view.setUint16(22, channels, true);
  view.setUint32(24, rate, true); view.setUint32(28, rate * channels * bytes, true);
  view.setUint16(32, channels * bytes, true); view.setUint16(34, bits, true);
  if (extensible) { view.setUint16(36, 22, true); view.setUint16(38, bits, true); view.setUint16(44, code, true); }
  const d = 20 + fmtSize;
  tag(d, 'data'); view.setUint32(d + 4, data, true);
  samples.forEach((v, i) => {
    const at = d + 8 + i * bytes;
    if (code === 3) bits === 32 ? view.setFloat32(at, v, true) : view.setFloat64(at, v, true);
    else if (bits === 8) view.setUint8(at, v + 128);
    else if (bits === 16) view.setInt16(at, v, true);
    else if (bits === 24) { view.setUint16(at, v & 0xffff, true); view.setInt8(at + 2, v >> 16); }
    else view.setInt32(at, v, true);
  });
  return new Uint8Array(view.buffer);
}

test('every sample format at full scale +-1, channels apart', () => {
  const cases = [
    { code: 1, bits: 8, samples: [-128, 64, 127, 0], expect: [-1, 0.5, 127 / 128, 0] },
    { code: 1, bits: 16, samples: [-32768, 16384, 32767, -1], expect: [-1, 0.5, 32767 / 32768, -1 / 32768] },
    { code: 1, bits: 24, samples: [-8388608, 4194304, 8388607, -1], expect: [-1, 0.5, 8388607 / 8388608, -1 / 8388608], extensible: true },
    { code: 1, bits: 32, samples: [-2147483648, 1073741824, 2147483647, -1], expect: [-1, 0.5, 2147483647 / 2147483648, -1 / 2147483648] },
    { code: 3, bits: 32, samples: [-1, 0.25, 0.1, 2], expect: [-1, 0.25, Math.fround(0.1), 2] },
    { code: 3, bits: 64, samples: [-1, 0.25, 0.1, 1e-300], expect: [-1, 0.25, 0.1, 1e-300] },
  ];
  for (const c of cases) {
    const wav = readWav(wavBytes({ ...c, channels: 2 }), 'x.wav');
    assert.equal(wav.rate, 44100);
    assert.deepEqual([...wav.channels[0]], [c.expect[0], c.expect[2]], `${c.bits} bits, channel 1`);
    assert.deepEqual([...wav.channels[1]], [c.expect[1], c.expect[3]], `${c.bits} bits, channel 2`);
  }
});

test('files that are not WAV or hold no samples are refused by name', () => {
  assert.throws(() => readWav(new TextEncoder().encode('20 0\n1000 0\n'), 'r.txt'), /^Error: r\.txt: not a WAV file/);
  assert.throws(() => readWav(wavBytes({ code: 1, bits: 16, samples: [] }), 'e.wav'), /^Error: e\.wav: contains no samples/);
  assert.throws(() => readWav(wavBytes({ code: 1, bits: 12, samples: [] }), 'b.wav'), /^Error: b\.wav: WAV samples of format 1 with 12 bits/);
});

test('resampling: a sine stays that sine at the new rate; time zero stays at sample zero', () => {
  for (const [from, to] of [[44100, 48000], [32000, 48000], [192000, 96000], [22050, 48000]]) {
    const f = 1000.5;
    const x = Float64Array.from({ length: from }, (_, n) => Math.sin((2 * Math.PI * f * n) / from));
    const y = resample(x, from, to);
    assert.equal(y.length, Math.ceil((x.length * to) / from));
    let err = 0, ref = 0;
    for (let n = Math.floor(to * 0.1); n < Math.floor(to * 0.9); ++n) {  // away from the ends
      const want = Math.sin((2 * Math.PI * f * n) / to);
      err += (y[n] - want) ** 2;
      ref += want * want;
    }
    assert.ok(10 * Math.log10(err / ref) < -90, `${from} -> ${to}: error ${(10 * Math.log10(err / ref)).toFixed(1)} dB`);
  }
  const impulse = new Float64Array(1000);
  impulse[0] = 1;
  const y = resample(impulse, 44100, 48000);
  const peak = y.reduce((best, v, i) => (Math.abs(v) > Math.abs(y[best]) ? i : best), 0);
  assert.equal(peak, 0);
});
