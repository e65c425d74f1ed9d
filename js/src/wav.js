// A reader of RIFF WAVE files: PCM of 8, 16, 24 or 32 bits and IEEE float of 32 or 64 bits, plain or
// WAVE_FORMAT_EXTENSIBLE, any rate and channel count. Samples are scaled to full scale +-1 as
// audio libraries read them (an integer over 2^(bits-1); 8-bit unsigned around 128), so a file gives
// the samples the native tool reads from it.
const PCM = 1;
const FLOAT = 3;
const EXTENSIBLE = 0xfffe;

function fail(name, why) {
  return new Error(`${name}: ${why}`);
}

function chunks(view, name) {
  const tag = (at) => String.fromCharCode(view.getUint8(at), view.getUint8(at + 1), view.getUint8(at + 2), view.getUint8(at + 3));
  if (view.byteLength < 12 || tag(0) !== 'RIFF' || tag(8) !== 'WAVE') throw fail(name, 'not a WAV file (no RIFF WAVE header)');
  const found = {};
  for (let at = 12; at + 8 <= view.byteLength; ) {
    const id = tag(at);
    const size = view.getUint32(at + 4, true);
    const end = Math.min(view.byteLength, at + 8 + size);  // a data chunk cut short is read as far as it goes
    if (!(id in found)) found[id] = { at: at + 8, size: end - at - 8 };
    at = at + 8 + size + (size & 1);
  }
  if (!found['fmt ']) throw fail(name, 'a WAV file without its fmt chunk');
  if (!found.data) throw fail(name, 'a WAV file without its data chunk');
  return found;
}

function format(view, fmt, name) {
  if (fmt.size < 16) throw fail(name, 'a fmt chunk too short');
  let code = view.getUint16(fmt.at, true);
  const f = {
    channels: view.getUint16(fmt.at + 2, true),
    rate: view.getUint32(fmt.at + 4, true),
    blockAlign: view.getUint16(fmt.at + 12, true),
    bits: view.getUint16(fmt.at + 14, true),
  };
  if (code === EXTENSIBLE && fmt.size >= 40) code = view.getUint16(fmt.at + 24, true);  // the sub-format's first two bytes
  f.float = code === FLOAT;
  const supported = (code === PCM && [8, 16, 24, 32].includes(f.bits)) || (f.float && (f.bits === 32 || f.bits === 64));
  if (!supported) throw fail(name, `WAV samples of format ${code} with ${f.bits} bits are not read (PCM 8/16/24/32 or float 32/64)`);
  if (f.channels < 1 || f.blockAlign < (f.channels * f.bits) / 8) throw fail(name, 'a WAV fmt chunk that does not add up');
  return f;
}

function sampleReader(view, f) {
  const bytes = f.bits / 8;
  if (f.float) return f.bits === 32 ? (at) => view.getFloat32(at, true) : (at) => view.getFloat64(at, true);
  switch (bytes) {
    case 1: return (at) => (view.getUint8(at) - 128) / 128;
    case 2: return (at) => view.getInt16(at, true) / 32768;
    case 3: return (at) => ((view.getInt8(at + 2) << 16) | view.getUint16(at, true)) / 8388608;
    default: return (at) => view.getInt32(at, true) / 2147483648;
  }
}

// { rate, channels: [Float64Array per channel], bits, float } from the bytes of a WAV file.
export function readWav(bytes, name = 'measurement') {
  const u8 = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  const view = new DataView(u8.buffer, u8.byteOffset, u8.byteLength);
  const found = chunks(view, name);
  const f = format(view, found['fmt '], name);
  const frames = Math.floor(found.data.size / f.blockAlign);
  if (frames < 1) throw fail(name, 'contains no samples');
  const read = sampleReader(view, f);
  const channels = Array.from({ length: f.channels }, () => new Float64Array(frames));
  for (let i = 0; i < frames; ++i) {
    const frame = found.data.at + i * f.blockAlign;
    for (let c = 0; c < f.channels; ++c) channels[c][i] = read(frame + (c * f.bits) / 8);
  }
  return { rate: f.rate, channels, bits: f.bits, float: f.float };
}

// True when the bytes start as a RIFF WAVE file.
export function looksLikeWav(bytes) {
  const u8 = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  const tag = (at) => String.fromCharCode(...u8.subarray(at, at + 4));
  return u8.length >= 12 && tag(0) === 'RIFF' && tag(8) === 'WAVE';
}
