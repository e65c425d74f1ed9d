// The page in Chromium (driven by playwright-core, the browser Debian's): a measurement loaded,
// fitted in the worker, and the bells shown and the files downloaded compared with the native
// tool's; an average of three positions; a 44.1 kHz file resampled in the page. A screenshot of
// the result goes to build/web/screenshot.png. No request may leave 127.0.0.1.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { serve } from '../serve.js';
import { runTool, pinInputs, root } from '../../js/test/helpers.js';

let server, browser, base;
const outside = [];

before(async () => {
  server = await serve(0);
  base = `http://127.0.0.1:${server.address().port}/web/`;
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const executablePath = execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
  browser = await chromium.launch({ executablePath, args });  // a fresh, empty profile of its own
});

after(async () => {
  await browser?.close();
  server?.close();
});

async function openPage() {
  const context = await browser.newContext({ acceptDownloads: true, viewport: { width: 1100, height: 1400 } });
  const page = await context.newPage();
  await page.route('**/*', (route) => {
    const url = new URL(route.request().url());
    if (url.hostname === '127.0.0.1' || url.protocol === 'blob:' || url.protocol === 'data:') return route.continue();
    outside.push(url.href);
    return route.abort();
  });
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(base);
  await page.waitForSelector('body[data-state="ready"]', { timeout: 30000 });
  return { page, context, errors };
}

// Fits the files in the page; returns the seconds from the click to the result shown.
async function fitFiles(page, paths, options = {}) {
  for (const [name, value] of Object.entries(options)) await page.fill(`#opt-${name}`, String(value));
  await page.setInputFiles('#files', paths);
  const start = performance.now();
  await page.click('#fit');
  await page.waitForSelector('body[data-state="done"], body[data-state="error"]', { timeout: 120000 });
  assert.equal(await page.getAttribute('body', 'data-state'), 'done', await page.textContent('#error'));
  return (performance.now() - start) / 1000;
}

async function download(page, name) {
  const [d] = await Promise.all([page.waitForEvent('download'), page.click(`#downloads a[download="${name}"]`)]);
  return readFileSync(await d.path());
}

// The entries of a stored (uncompressed) ZIP archive, by name.
function unzip(bytes) {
  const out = {};
  for (let at = 0; bytes.readUInt32LE(at) === 0x04034b50; ) {
    const size = bytes.readUInt32LE(at + 18), nameLength = bytes.readUInt16LE(at + 26), extra = bytes.readUInt16LE(at + 28);
    const name = bytes.subarray(at + 30, at + 30 + nameLength).toString('utf8');
    const start = at + 30 + nameLength + extra;
    out[name] = bytes.subarray(start, start + size);
    at = start + size;
  }
  return out;
}

// The bells as the tool's bells.txt writes them, as rows of the page's table.
function toolBellRows(bellsTxt) {
  return [...bellsTxt.toString().matchAll(/^Filter (\d+): ON PK Fc (\S+) Hz Gain (\S+) dB Q (\S+)$/gm)].map((m) => m.slice(1).join(' '));
}

async function shownBellRows(page) {
  return page.$$eval('#bells tbody tr', (rows) => rows.map((r) => [...r.cells].map((c) => c.textContent).join(' ')));
}

test('one measurement: the bells shown, each file and the zip as the tool writes them', async (t) => {
  const fixture = join(pinInputs, 'pos2.wav');  // one whose bells the C library's rounding leaves as the tool's
  const tool = await runTool([fixture]);
  const { page, context, errors } = await openPage();
  const seconds = await fitFiles(page, [fixture]);
  t.diagnostic(`the fit in the page: ${seconds.toFixed(2)} s`);
  assert.deepEqual(await shownBellRows(page), toolBellRows(tool.out['bells.txt']));
  t.diagnostic(`page: ${await page.textContent('#preamp')}`);
  assert.equal((await page.textContent('#bells-text')).trim(), tool.out['bells.txt'].toString().trim());
  for (const name of ['bells.txt', 'response.csv', 'response.svg', 'fir.wav'])
    assert.ok((await download(page, name)).equals(tool.out[name]), `${name} differs from the tool's`);
  const archive = unzip(await download(page, 'ameq-out.zip'));
  for (const name of ['bells.txt', 'response.csv', 'fir.wav']) assert.ok(archive[name]?.equals(tool.out[name]), `zip: ${name}`);
  assert.ok('summary.json' in archive && 'report.txt' in archive);
  // The readout names every curve and bell at the pointer.
  const box = await page.locator('#plot').boundingBox();
  await page.mouse.move(box.x + box.width * 0.3, box.y + box.height * 0.5);
  assert.match(await page.textContent('#readout'), /Hz · measured .* dB · smoothed .* bell 1 /);
  mkdirSync(join(root, 'build/web'), { recursive: true });
  await page.screenshot({ path: join(root, 'build/web/screenshot.png'), fullPage: false });
  assert.deepEqual(errors, []);
  await context.close();
});

test("three positions averaged with weights: bells and positions.csv as the tool's", async () => {
  const fixtures = ['pos1.wav', 'pos2.wav', 'pos3.wav'].map((f) => join(pinInputs, f));
  const tool = await runTool(fixtures, {}, ['--weights', '2,1,1']);
  const { page, context } = await openPage();
  await page.fill('#weights', '2, 1, 1');
  await fitFiles(page, fixtures);
  assert.deepEqual(await shownBellRows(page), toolBellRows(tool.out['bells.txt']));
  for (const name of ['bells.txt', 'positions.csv'])
    assert.ok((await download(page, name)).equals(tool.out[name]), `${name} differs from the tool's`);
  await context.close();
});

test("a 44.1 kHz impulse response is resampled in the page, and the note says so; a target file; a bad file shows the engine's message", async () => {
  const { page, context } = await openPage();
  const target = join(root, 'examples/targets/headphone_target.txt');
  await page.setInputFiles('#file-target', target);
  await fitFiles(page, [join(pinInputs, 'room_44k1.wav')], { bells: 4 });
  assert.match(await page.textContent('#report'), /headphone_target\.txt/);
  assert.match(await page.textContent('#notes'), /room_44k1\.wav: resampled in the page from 44100 Hz to 48000 Hz/);
  assert.ok((await shownBellRows(page)).length >= 1);
  await page.setInputFiles('#files', { name: 'bad.txt', mimeType: 'text/plain', buffer: Buffer.from('20 70\n40 71.x\n') });
  await page.click('#fit');
  await page.waitForSelector('body[data-state="error"]');
  assert.equal(await page.textContent('#error'), "bad.txt, line 2: '71.x' (level) is not a number");
  await context.close();
  assert.deepEqual(outside, [], 'the page asked for something beyond 127.0.0.1');
});
