// A result of the engine read into plain objects and typed arrays, with every output written.
const text = new TextDecoder('utf-8');

// Formats that are text; the rest (fir.wav) are bytes.
const isText = (format) => !format.endsWith('.wav');
// The two that list the files of the set.
const listsFiles = (format) => format === 'summary.json' || format === 'report.txt';

function bells(engine, r) {
  const m = engine.m;
  return engine.withScratch(6, (fc, gain, q, freq, gainIdx, qIdx) =>
    Array.from({ length: m._ameq_aeq_result_bell_count(r) }, (_, i) => {
      m._ameq_aeq_result_bell(r, i, fc, gain, q);
      m._ameq_aeq_result_bell_grid(r, i, freq, gainIdx, qIdx);
      const f64 = m.HEAPF64, i32 = m.HEAP32;
      return {
        fc: f64[fc / 8], gain: f64[gain / 8], q: f64[q / 8],
        grid: { freq: i32[freq / 4], gainIdx: i32[gainIdx / 4], qIdx: i32[qIdx / 4] },
      };
    }),
  );
}

function curves(engine, r) {
  const m = engine.m;
  const bins = m._ameq_aeq_result_bins(r);
  const out = {};
  for (const name of engine.names(m._ameq_aeq_result_curve_name)) {
    const values = engine.withBytes(name, (n) => engine.doubles(m._ameq_aeq_result_curve(r, n), bins));
    if (values) out[name] = values;
  }
  return out;
}

function figures(engine, r) {
  const m = engine.m;
  const out = {};
  for (const name of engine.names(m._ameq_aeq_result_figure_name))
    out[name] = engine.withBytes(name, (n) => m._ameq_aeq_result_figure(r, n));
  return out;
}

// The bytes of one format (null when the result has none, as fir.wav without an FIR).
function write(engine, r, format, files) {
  const m = engine.m;
  return engine.withStrings(files, (list) => engine.withScratch(1, (size) =>
    engine.withBytes(format, (f) => {
      const ptr = m._ameq_aeq_result_write(r, f, list, files.length, size);
      if (!ptr) return null;
      const bytes = m.HEAPU8.slice(ptr, ptr + m.HEAPU32[size / 4]);
      m._ameq_aeq_free(ptr);
      return bytes;
    })));
}

// The files of the set, in the tool's order, by name: the engine lists them (with fir_RATE.wav for
// each equaliser rate the FIR is written at).
function setFiles(engine, r) {
  const m = engine.m;
  const out = {};
  for (let i = 0; i < m._ameq_aeq_result_file_count(r); ++i) {
    const name = engine.string(m._ameq_aeq_result_file(r, i));
    const bytes = write(engine, r, name, []);
    if (bytes) out[name] = bytes;
  }
  return out;
}

// Every output: text formats as strings, the rest as bytes; summary.json and report.txt list
// `files`, by default the set's files.
function outputs(engine, r, formats, files) {
  const out = setFiles(engine, r);
  const listed = files ?? Object.keys(out);
  for (const format of formats.filter(listsFiles)) {
    const bytes = write(engine, r, format, listed);
    if (bytes) out[format] = bytes;
  }
  for (const format of Object.keys(out)) if (isText(format)) out[format] = text.decode(out[format]);
  return out;
}

function notes(engine, r) {
  const m = engine.m;
  return Array.from({ length: m._ameq_aeq_result_note_count(r) }, (_, i) => engine.string(m._ameq_aeq_result_note(r, i)));
}

export function readResult(engine, r, formats, files) {
  const m = engine.m;
  const taps = m._ameq_aeq_result_fir_taps(r);
  return {
    fitRate: m._ameq_aeq_result_fit_rate(r),
    inputRate: m._ameq_aeq_result_input_rate(r),
    bells: bells(engine, r),
    preampDb: m._ameq_aeq_result_preamp_db(r),
    curves: curves(engine, r),
    fir: {
      taps: engine.doubles(m._ameq_aeq_result_fir(r), taps) ?? new Float64Array(0),
      rate: m._ameq_aeq_result_fir_rate(r),
      lead: m._ameq_aeq_result_fir_lead(r),
    },
    figures: figures(engine, r),
    stopReason: engine.string(m._ameq_aeq_result_stop_reason(r)),
    notes: notes(engine, r),
    outputs: outputs(engine, r, formats, files),
  };
}
