// The fit, off the page's thread: files in (WAV read and, at a rate the fit does not take,
// resampled here; text read by the engine), the engine's result out. Nothing leaves the machine.
import { loadAutoeq, readWav, resample } from '../js/src/index.js';
import { looksLikeWav } from '../js/src/wav.js';

const engine = loadAutoeq();

const progress = (stage, fraction) => postMessage({ type: 'progress', stage, fraction });

// The rate a WAV is fitted at: its own when the fit takes it, else the nearer of 48000 and 96000.
const fitRateFor = (rate) => (rate === 48000 || rate === 96000 ? rate : rate < 88200 ? 48000 : 96000);

function wavInput(file, channel) {
  const wav = readWav(file.bytes, file.name);
  if (channel > wav.channels.length)
    throw new Error(`${file.name}: channel ${channel} asked, but the file has ${wav.channels.length} channel${wav.channels.length === 1 ? '' : 's'}`);
  const to = fitRateFor(wav.rate);
  const samples = wav.channels[channel - 1];
  if (to === wav.rate) return { input: { impulse: samples, rate: wav.rate, name: file.name }, notes: [] };
  const note = `note: ${file.name}: resampled in the page from ${wav.rate} Hz to ${to} Hz (windowed sinc) for the fit; ` +
    `the bells are written in standard form and the FIR is at ${to} Hz`;
  return { input: { impulse: resample(samples, wav.rate, to), rate: to, name: file.name }, notes: [note] };
}

function readInputs(files, channel) {
  return files.map((file, i) => {
    progress(`reading ${file.name} (${i + 1} of ${files.length})`, (i + 1) / (files.length + 2));
    return looksLikeWav(file.bytes) ? wavInput(file, channel) : { input: { text: file.bytes, name: file.name }, notes: [] };
  });
}

async function fit({ files, options, weights }) {
  const aeq = await engine;
  const channel = Number(options.channel ?? 1) || 1;
  const read = readInputs(files, channel);
  progress(read.length > 1 ? `fitting the average of ${read.length} positions` : 'fitting', null);
  const started = performance.now();
  const result = read.length > 1
    ? aeq.fitAverage(read.map((r) => r.input), options, { weights })
    : aeq.fit(read[0].input, options);
  result.seconds = (performance.now() - started) / 1000;
  result.notes = [...read.flatMap((r) => r.notes), ...result.notes];
  return result;
}

onmessage = async ({ data }) => {
  try {
    if (data.type === 'hello') {
      const aeq = await engine;
      postMessage({ type: 'ready', options: aeq.options, version: aeq.version, formats: aeq.formats });
    } else if (data.type === 'fit') {
      postMessage({ type: 'result', result: await fit(data) });
    }
  } catch (e) {
    postMessage({ type: 'error', message: e instanceof Error ? e.message : String(e) });
  }
};
