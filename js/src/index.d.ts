// Types of ameq-autoeq: the auto-EQ engine in WebAssembly.

/** One option of the engine's table, in the order of the tool's --help. */
export interface OptionInfo {
  name: string;
  /** The form of its value as help shows it: "N", "LO HI", "OCT", ... */
  form: string;
  /** Its default as text, in the form a value is given. */
  default: string;
  help: string;
}

/** Option values as the tool's command line takes them: bells: 12, band: [20, 20000], smoothing: "1/6". */
export type Options = Record<string, string | number | Array<string | number> | undefined>;

/** A measurement: response text (any format the engine reads), an impulse response at 48000 or 96000 Hz
 *  (resample others first), or a frequency response as arrays. `name` is how messages name it. */
export type Input =
  | { text: string | Uint8Array; name?: string }
  | { impulse: Float64Array | number[]; rate: number; name?: string }
  | { freq: Float64Array | number[]; level: Float64Array | number[]; phase?: Float64Array | number[]; name?: string };

export interface Bell {
  /** Standard form: centre (Hz), gain (dB), Q of the standard peaking section, unrounded. */
  fc: number;
  gain: number;
  q: number;
  /** The library's grid bell at the fit rate. */
  grid: { freq: number; gainIdx: number; qIdx: number };
}

export interface Result {
  fitRate: number;
  inputRate: number;
  bells: Bell[];
  preampDb: number;
  /** Per analysis bin: freq, measured, smoothed, target, corrected, fir_corrected, bells_eq, total_eq, fir, weight. */
  curves: Record<string, Float64Array>;
  fir: { taps: Float64Array; rate: number; lead: number };
  /** Every figure by name (rms_before, rms_after, band_lo, ...); NaN where the result has none. */
  figures: Record<string, number>;
  stopReason: string;
  /** Notes and warnings, each starting "note: " or "warning: ". */
  notes: string[];
  /** Every output by format name: text formats as strings, fir.wav as bytes. */
  outputs: Record<string, string | Uint8Array>;
}

export interface AutoEq {
  version: string;
  options: OptionInfo[];
  formats: string[];
  defaults(): Record<string, string>;
  /** Fits one measurement. Throws an Error with the engine's message (and `status`: 1 run, 2 input). */
  fit(input: Input, options?: Options, extra?: { files?: string[] }): Result;
  /** One correction for two or more positions. */
  fitAverage(inputs: Input[], options?: Options, extra?: { weights?: number[]; files?: string[] }): Result;
}

/** Loads the WebAssembly engine (from beside the package, or the bytes given). */
export function loadAutoeq(options?: { wasmBinary?: ArrayBuffer | Uint8Array }): Promise<AutoEq>;

/** Reads a WAV file: PCM 8/16/24/32 or float 32/64, samples at full scale +-1 per channel. */
export function readWav(bytes: ArrayBuffer | Uint8Array, name?: string): {
  rate: number;
  channels: Float64Array[];
  bits: number;
  float: boolean;
};

/** Resamples x from `from` Hz to `to` Hz with a Kaiser-windowed sinc; time zero stays at sample zero. */
export function resample(x: Float64Array | number[], from: number, to: number): Float64Array;
