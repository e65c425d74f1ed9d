// The page: files and options in, the worker's fit out as a plot, a table, the files and a zip.
import { ResponsePlot } from './plot.js';
import { zip } from './zip.js';

const $ = (id) => document.getElementById(id);
const worker = new Worker(new URL('./worker.js', import.meta.url), { type: 'module' });
const plot = new ResponsePlot($('plot'), $('readout'));
let files = [];
let table = [];
let urls = [];

// Files given to the options that name one (a target, a calibration, a profile), by option.
const optionFiles = {};
const takesFile = (o) => /\bFILE\b/.test(o.form) || /\ba file\b/.test(o.help);

// A picker beside an option's field; the file picked is the option's value.
function filePicker(o, input) {
  const picker = Object.assign(document.createElement('input'), { type: 'file', id: `file-${o.name}`, title: `a file for ${o.name}` });
  picker.addEventListener('change', async () => {
    const f = picker.files[0];
    if (!f) return void delete optionFiles[o.name];
    optionFiles[o.name] = { name: f.name, bytes: new Uint8Array(await f.arrayBuffer()) };
    input.value = '';
    input.placeholder = `${f.name} (picked)`;
  });
  return picker;
}

// The options of the engine's table, each a field with its default as placeholder.
function showOptions(options) {
  table = options;
  $('options').replaceChildren(...options.map((o) => {
    const label = document.createElement('label');
    label.title = o.help;
    const input = Object.assign(document.createElement('input'), { name: o.name, placeholder: o.default, id: `opt-${o.name}` });
    const field = takesFile(o) ? Object.assign(document.createElement('span'), { className: 'with-file' }) : input;
    if (field !== input) field.append(input, filePicker(o, input));
    label.append(`${o.name}`, field);
    return label;
  }));
}

function chosenOptions() {
  const out = {};
  for (const o of table) {
    const v = $(`opt-${o.name}`).value.trim();
    if (v !== '') out[o.name] = v;
    else if (optionFiles[o.name]) out[o.name] = optionFiles[o.name];
  }
  return out;
}

async function choose(list) {
  files = await Promise.all([...list].map(async (f) => ({ name: f.name, bytes: new Uint8Array(await f.arrayBuffer()) })));
  $('chosen').replaceChildren(...files.map((f) => Object.assign(document.createElement('li'), { textContent: `${f.name} (${f.bytes.length} bytes)` })));
  $('fit').disabled = files.length === 0;
}

let timer = null;
function busy(on) {
  $('progress').hidden = !on;
  $('fit').disabled = on;
  clearInterval(timer);
  if (on) {
    const t0 = performance.now();
    timer = setInterval(() => ($('elapsed').textContent = `${((performance.now() - t0) / 1000).toFixed(1)} s`), 100);
  }
}

function fit() {
  $('error').hidden = true;
  busy(true);
  const w = $('weights').value.trim();
  const weights = w && files.length > 1 ? w.split(/[\s,]+/).map(Number) : undefined;
  worker.postMessage({ type: 'fit', files, options: chosenOptions(), weights });
}

const bytesOf = (v) => (typeof v === 'string' ? new TextEncoder().encode(v) : v);

function downloadLink(name, blob) {
  const url = URL.createObjectURL(blob);
  urls.push(url);
  return Object.assign(document.createElement('a'), { href: url, download: name, textContent: name });
}

function showDownloads(outputs) {
  for (const u of urls) URL.revokeObjectURL(u);
  urls = [];
  const names = Object.keys(outputs).sort();
  const links = names.map((n) => downloadLink(n, new Blob([bytesOf(outputs[n])])));
  const all = downloadLink('ameq-out.zip', zip(names.map((n) => ({ name: n, bytes: bytesOf(outputs[n]) }))));
  all.id = 'zip';
  $('downloads').replaceChildren('Download: ', all, ...links);
}

function showBells(result) {
  $('bells').tBodies[0].replaceChildren(...result.bells.map((b, i) => {
    const tr = document.createElement('tr');
    for (const v of [i + 1, b.fc.toFixed(0), b.gain.toFixed(1), b.q < 1 ? b.q.toFixed(3) : b.q.toFixed(2)])
      tr.append(Object.assign(document.createElement('td'), { textContent: String(v) }));
    return tr;
  }));
  $('preamp').textContent = `Preamp ${result.preampDb.toFixed(1)} dB; fitted in ${result.seconds.toFixed(2)} s`;
  $('bells-text').textContent = result.outputs['bells.txt'];
}

function showResult(result) {
  busy(false);
  $('results').hidden = false;
  plot.show(result);
  showBells(result);
  $('notes').replaceChildren(...result.notes.map((n) => Object.assign(document.createElement('li'), { textContent: n })));
  $('report').textContent = result.outputs['report.txt'];
  showDownloads(result.outputs);
  document.body.dataset.state = 'done';
}

worker.onmessage = ({ data }) => {
  if (data.type === 'ready') {
    showOptions(data.options);
    $('version').textContent = `ameq ${data.version} (WebAssembly); outputs: ${data.formats.join(', ')}`;
    document.body.dataset.state = 'ready';
  } else if (data.type === 'progress') {
    $('stage').textContent = data.stage;
    if (data.fraction === null) $('bar').removeAttribute('value');
    else $('bar').value = data.fraction;
  } else if (data.type === 'result') {
    showResult(data.result);
  } else if (data.type === 'error') {
    busy(false);
    $('error').textContent = data.message;
    $('error').hidden = false;
    document.body.dataset.state = 'error';
  }
};
worker.onerror = (e) => { busy(false); $('error').textContent = `the engine could not start: ${e.message}`; $('error').hidden = false; };
worker.postMessage({ type: 'hello' });

$('files').addEventListener('change', (e) => choose(e.target.files));
$('fit').addEventListener('click', fit);
const drop = $('drop');
drop.addEventListener('dragover', (e) => { e.preventDefault(); drop.classList.add('over'); });
drop.addEventListener('dragleave', () => drop.classList.remove('over'));
drop.addEventListener('drop', (e) => { e.preventDefault(); drop.classList.remove('over'); choose(e.dataTransfer.files); });
