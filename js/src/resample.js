// A windowed-sinc resampler for impulse responses at rates the fit does not take: each output
// sample is the band-limited interpolation of the input at its time, with a Kaiser-windowed sinc
// of 64 zero crossings each side at the lower of the two rates (stopband below -100 dB), cut off
// at 0.97 of the lower Nyquist frequency. Time zero stays at sample zero.
const ZEROS = 64;          // zero crossings of the kernel each side
const PHASES = 1024;       // kernel table entries per zero crossing, linearly interpolated
const BETA = 10;           // Kaiser window shape
const PASS = 0.97;         // cutoff over the lower Nyquist frequency

function besselI0(x) {
  let sum = 1, term = 1;
  for (let k = 1; k < 64; ++k) {
    term *= (x / (2 * k)) * (x / (2 * k));
    sum += term;
    if (term < 1e-17 * sum) break;
  }
  return sum;
}

// The kernel at u zero crossings from its centre, u = i / PHASES for i = 0 .. ZEROS * PHASES.
function kernelTable() {
  const n = ZEROS * PHASES;
  const table = new Float64Array(n + 2);
  const norm = besselI0(BETA);
  for (let i = 0; i <= n; ++i) {
    const u = i / PHASES;
    const sinc = i === 0 ? 1 : Math.sin(Math.PI * u) / (Math.PI * u);
    const w = u / ZEROS;
    table[i] = (sinc * besselI0(BETA * Math.sqrt(Math.max(0, 1 - w * w)))) / norm;
  }
  return table;
}

let cachedTable = null;

// x (a Float64Array at `from` Hz) at `to` Hz: ceil(length * to / from) samples.
export function resample(x, from, to) {
  if (!(from > 0) || !(to > 0)) throw new Error(`resample: rates must be positive (${from}, ${to})`);
  if (from === to) return Float64Array.from(x);
  const table = (cachedTable ??= kernelTable());
  const scale = (PASS * Math.min(from, to)) / from;  // kernel zero crossings per input sample
  const reach = Math.ceil(ZEROS / scale);            // input samples each side
  const out = new Float64Array(Math.ceil((x.length * to) / from));
  for (let n = 0; n < out.length; ++n) {
    const t = (n * from) / to;
    const first = Math.max(0, Math.ceil(t - reach)), last = Math.min(x.length - 1, Math.floor(t + reach));
    let sum = 0;
    for (let k = first; k <= last; ++k) {
      const pos = Math.abs(t - k) * scale * PHASES;
      const i = Math.floor(pos);
      if (i >= ZEROS * PHASES) continue;
      const frac = pos - i;
      sum += x[k] * (table[i] + frac * (table[i + 1] - table[i]));
    }
    out[n] = sum * scale;
  }
  return out;
}
