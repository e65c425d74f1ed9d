// ameq-autoeq: the auto-EQ engine in WebAssembly. A response (text in any format the engine reads,
// an impulse response with its rate, or frequency-response arrays) and options in; the bells, the
// preamp, the curves, the FIR, the figures, the notes and every output file out, computed with the
// same arithmetic as the native tool.
import { Engine, engineError } from './engine.js';
import { readResult } from './result.js';

export { readWav } from './wav.js';
export { resample } from './resample.js';

// The engine, loaded once per call; every fit on it is independent of the others.
export async function loadAutoeq({ wasmBinary } = {}) {
  return new AutoEq(await Engine.load(wasmBinary));
}

// An option's value given as a file: { name, bytes } (a target, a calibration, a profile).
const isFile = (v) => v !== null && typeof v === 'object' && !Array.isArray(v) && v.bytes !== undefined;

// Puts a file into the module's memory file system, as /OPTION/NAME, for the option to name; the
// engine reads it when the option is set.
function attach(fs, option, file) {
  const dir = `/${option}`;
  if (!fs.analyzePath(dir).exists) fs.mkdir(dir);
  const path = `${dir}/${String(file.name ?? 'file').replace(/[\/]/g, '_') || 'file'}`;
  fs.writeFile(path, typeof file.bytes === 'string' ? file.bytes : new Uint8Array(file.bytes));
  return path;
}

class AutoEq {
  constructor(engine) {
    this.engine = engine;
    const m = engine.m;
    this.version = engine.string(m._ameq_aeq_version());
    // The engine's table of options, in the order of the tool's --help.
    this.options = Array.from({ length: m._ameq_aeq_option_count() }, (_, i) => ({
      name: engine.string(m._ameq_aeq_option_name(i)),
      form: engine.string(m._ameq_aeq_option_value_form(i)),
      default: engine.string(m._ameq_aeq_option_default(i)),
      help: engine.string(m._ameq_aeq_option_help(i)),
    }));
    this.formats = engine.names(m._ameq_aeq_result_format_name);
  }

  // The default of every option as text, by name.
  defaults() {
    return Object.fromEntries(this.options.map((o) => [o.name, o.default]));
  }

  // One measurement. input: { text, name } (a string or bytes), { impulse, rate, name } (samples at
  // full scale +-1 at 48000 or 96000 Hz) or { freq, level, phase, name } (arrays; phase optional).
  // options: { name: value } with values as the tool's command line takes them (numbers, text, or
  // [lo, hi] for band); an option that names a file (target, mic-cal, eq) takes { name, bytes }. files: the names summary.json and report.txt list (default: the set's).
  fit(input, options = {}, { files } = {}) {
    return this.#withOptions(options, (opts) =>
      this.#withMeasurement(input, opts, (m) => this.#finish(this.engine.m._ameq_aeq_fit(m, opts), files)),
    );
  }

  // One correction for several positions (two or more inputs as fit takes them), weights optional.
  fitAverage(inputs, options = {}, { weights, files } = {}) {
    if (!Array.isArray(inputs) || inputs.length < 2) throw engineError('an average needs two or more positions');
    return this.#withOptions(options, (opts) => this.#withMeasurements(inputs, opts, [], (ms) =>
      this.engine.withPointers(ms, (list) => {
        const run = (w) => this.engine.m._ameq_aeq_fit_average(list, ms.length, w, opts);
        const r = weights ? this.engine.withDoubles(weights, run) : run(0);
        return this.#finish(r, files);
      }),
    ));
  }

  #withOptions(options, body) {
    const { engine } = this;
    const m = engine.m;
    const opts = m._ameq_aeq_options_new();
    if (!opts) throw engineError('out of memory', 1);
    try {
      for (const [name, value] of Object.entries(options)) {
        if (value === undefined || value === null) continue;
        const text = isFile(value) ? attach(m.FS, name, value) : Array.isArray(value) ? value.join(' ') : String(value);
        const status = engine.withBytes(name, (n) => engine.withBytes(text, (v) => m._ameq_aeq_options_set(opts, n, v)));
        if (status !== 0) throw engineError(engine.string(m._ameq_aeq_options_message(opts)));
      }
      return body(opts);
    } finally {
      m._ameq_aeq_options_free(opts);
    }
  }

  #withMeasurements(inputs, opts, made, body) {
    if (made.length === inputs.length) return body(made);
    return this.#withMeasurement(inputs[made.length], opts, (m) => this.#withMeasurements(inputs, opts, [...made, m], body));
  }

  #withMeasurement(input, opts, body) {
    const m = this.engine.m;
    const ptr = this.#makeMeasurement(input, opts);
    if (!ptr) throw engineError('out of memory', 1);
    try {
      if (m._ameq_aeq_measurement_status(ptr) !== 0) throw engineError(this.engine.string(m._ameq_aeq_measurement_message(ptr)));
      return body(ptr);
    } finally {
      m._ameq_aeq_measurement_free(ptr);
    }
  }

  #makeMeasurement(input, opts) {
    const { engine } = this;
    const m = engine.m;
    if (!input || typeof input !== 'object') throw engineError('a measurement is { text }, { impulse, rate } or { freq, level }');
    return engine.withBytes(input.name ?? 'measurement', (name) => {
      if (input.text !== undefined) return engine.withBytes(input.text, (p, n) => m._ameq_aeq_measurement_text(p, n, name, opts));
      if (input.impulse !== undefined)
        return engine.withDoubles(input.impulse, (p) => m._ameq_aeq_measurement_impulse(p, input.impulse.length, input.rate | 0, name));
      if (input.freq !== undefined && input.level !== undefined) {
        if (input.level.length !== input.freq.length || (input.phase && input.phase.length !== input.freq.length))
          throw engineError(`${input.name ?? 'measurement'}: freq, level and phase differ in length`);
        return engine.withDoubles(input.freq, (f) => engine.withDoubles(input.level, (l) => {
          const run = (p) => m._ameq_aeq_measurement_response(f, l, p, input.freq.length, name);
          return input.phase ? engine.withDoubles(input.phase, run) : run(0);
        }));
      }
      throw engineError('a measurement is { text }, { impulse, rate } or { freq, level }');
    });
  }

  #finish(r, files) {
    const m = this.engine.m;
    if (!r) throw engineError('out of memory', 1);
    try {
      const status = m._ameq_aeq_result_status(r);
      if (status !== 0) throw engineError(this.engine.string(m._ameq_aeq_result_message(r)), status);
      return readResult(this.engine, r, this.formats, files);
    } finally {
      m._ameq_aeq_result_free(r);
    }
  }
}
