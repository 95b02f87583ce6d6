// The page in a real browser (Debian's Chromium, driven by playwright-core) against the native
// player: node tools/web/page_test.mjs <source folder> (with NODE_PATH at build-web/node_modules).
//  1. The demo scene for two seconds of scene time on the virtual clock (its music silent in both,
//     as the page has no synthesiser): the page's snapshot is
//     the native snapshot byte for byte, the canvas shows the same pixels, the captured sound is
//     the native one within 1 LSB, and the page presents at least 50 frames a second of scene time.
//  2. The demo on the real clock: a click on the canvas reaches the stage's PickSprite, and once
//     clicked, sound reaches the page's Web Audio analyser.
// Each check prints "ok" or "FAIL" with why; the closing line counts them.
import {spawnSync} from 'node:child_process';
import {createRequire} from 'node:module';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';

const require = createRequire(import.meta.url);
const top = path.resolve(process.argv[2] || '.');
const demo = path.join(top, 'build-web', 'demo');
const player = path.join(top, 'build', 'tools', 'quarrow-play');
let passed = 0, failed = 0;
function check(ok, what, why = '') {
  if (ok) ++passed; else ++failed;
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}${!ok && why ? ': ' + why : ''}`);
}

// The samples of a canonical 16-bit PCM WAV file, and its format.
function wavSamples(bytes) {
  const b = Buffer.from(bytes);
  if (b.toString('latin1', 0, 4) !== 'RIFF' || b.toString('latin1', 8, 12) !== 'WAVE') throw new Error('not a WAV file');
  let at = 12, format = null;
  while (at + 8 <= b.length) {
    const id = b.toString('latin1', at, at + 4), size = b.readUInt32LE(at + 4);
    if (id === 'fmt ') format = {channels: b.readUInt16LE(at + 10), rate: b.readUInt32LE(at + 12), bits: b.readUInt16LE(at + 22)};
    if (id === 'data') {
      const end = Math.min(b.length, at + 8 + size);
      const samples = new Int16Array((end - at - 8) >> 1);
      for (let i = 0; i < samples.length; ++i) samples[i] = b.readInt16LE(at + 8 + 2 * i);
      return {format, samples};
    }
    at += 8 + size + (size & 1);
  }
  throw new Error('no data chunk');
}

// The page's folder over HTTP on the loopback (a page cannot load WebAssembly from file:).
function serve(folder) {
  const types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.sf2': 'application/octet-stream'};
  const server = http.createServer((request, response) => {
    const name = path.normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname)).replace(/^([/\\])+/, '');
    const file = path.join(folder, name);
    if (!file.startsWith(folder) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream'});
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

const {chromium} = require('playwright-core');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'quarrow-page-'));
const server = await serve(demo);
const base = `http://127.0.0.1:${server.address().port}/index.html?manual`;
const browser = await chromium.launch({executablePath: '/usr/bin/chromium', headless: true,
  args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required']});
try {
  // 1. Two seconds of the demo on the virtual clock, natively and in the page.
  const nativePng = path.join(work, 'native.png'), nativeWav = path.join(work, 'native.wav');
  // The page has no MIDI synthesiser: natively too the demo's music stays silent (and says so).
  const native = spawnSync(player, ['--headless', '--virtual-time', '--seconds', '2', '--quiet', '--snapshot', nativePng,
    '--audio-out', nativeWav], {cwd: work, env: {...process.env, QUARROW_NOTICES: 'stderr',
    QUARROW_SOUNDFONT: path.join(work, 'no-soundfont.sf2')}, encoding: 'utf8'});
  if (native.error || !fs.existsSync(nativePng)) throw new Error(`the native player did not run: ${native.error || native.stderr}`);
  const page = await browser.newPage();
  const lines = [];
  page.on('console', (m) => lines.push(m.text()));
  await page.goto(base);
  const run = await page.evaluate(async () => {
    const canvas = document.getElementById('stage');
    const stage = await Quarrow.start(canvas, {}, {args: ['--virtual-time', '--seconds', '2', '--quiet',
      '--snapshot', '/out.png', '--audio-out', '/out.wav']});
    const printed = [];
    stage.events.addEventListener('print', (e) => printed.push(e.detail.line));
    const code = await new Promise((resolve) => stage.events.addEventListener('exit', (e) => resolve(e.detail.code)));
    const png = stage.readFile('/out.png'), wav = stage.readFile('/out.wav');
    // The canvas against the snapshot's own pixels, decoded by the browser.
    const picture = await createImageBitmap(new Blob([png], {type: 'image/png'}));
    const scratch = new OffscreenCanvas(picture.width, picture.height).getContext('2d');
    scratch.drawImage(picture, 0, 0);
    const want = scratch.getImageData(0, 0, picture.width, picture.height).data;
    const shown = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let differing = want.length === shown.length ? 0 : -1;
    for (let i = 0; differing >= 0 && i < want.length; ++i) if (want[i] !== shown[i]) ++differing;
    return {code, png: Array.from(png), wav: Array.from(wav), frames: stage.frames, differing,
            size: [canvas.width, canvas.height, picture.width, picture.height], printed};
  });
  check(run.code === native.status, 'the page\'s run ends as the native one does',
    `exit ${run.code} against ${native.status}; ${run.printed.concat(lines).join(' | ')}`);
  const nativeBytes = fs.readFileSync(nativePng);
  check(Buffer.compare(Buffer.from(run.png), nativeBytes) === 0, 'the page\'s snapshot is the native snapshot byte for byte',
    `${run.png.length} bytes against ${nativeBytes.length}`);
  check(run.differing === 0, 'the canvas shows the snapshot\'s pixels',
    run.differing < 0 ? `sizes ${run.size.join(' x ')}` : `${run.differing} bytes differ`);
  const ours = wavSamples(run.wav), theirs = wavSamples(fs.readFileSync(nativeWav));
  let worst = 0;
  for (let i = 0; i < Math.min(ours.samples.length, theirs.samples.length); ++i)
    worst = Math.max(worst, Math.abs(ours.samples[i] - theirs.samples[i]));
  check(JSON.stringify(ours.format) === JSON.stringify(theirs.format) && ours.samples.length === theirs.samples.length &&
        worst <= 1, 'the page\'s captured sound is the native one within 1 LSB',
    `formats ${JSON.stringify(ours.format)} / ${JSON.stringify(theirs.format)}, ${ours.samples.length} / ` +
    `${theirs.samples.length} samples, largest difference ${worst}`);
  check(run.frames / 2 >= 50, 'the page presents at least 50 frames a second of scene time', `${run.frames} frames in 2 s`);
  console.log(`page: ${run.frames} frames presented in 2 s of scene time`);
  await page.close();

  // 2. The demo on the real clock: a click reaches PickSprite; after it, sound reaches Web Audio.
  const live = await browser.newPage();
  await live.goto(base);
  await live.evaluate(async () => {
    const stage = await Quarrow.start(document.getElementById('stage'), {}, {args: ['--verbose']});
    window.printed = [];
    stage.events.addEventListener('print', (e) => window.printed.push(e.detail.line));
    window.stage = stage;
  });
  await live.waitForFunction(() => window.stage.frames > 0, null, {timeout: 20000});
  const box = await live.locator('#stage').boundingBox();
  await live.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  const said = await live.waitForFunction(() => window.printed.find((l) => l.includes('click at')), null,
    {timeout: 20000}).then((h) => h.jsonValue(), () => null);
  check(said && said.includes('click at 320, 240: a sprite of kind'), 'a click on the canvas reaches PickSprite',
    String(said));
  const heard = await live.waitForFunction(() => {
    const a = window.stage.analyser;
    if (!a) return false;
    const data = new Float32Array(a.fftSize);
    a.getFloatTimeDomainData(data);
    return data.some((v) => Math.abs(v) > 1e-4);
  }, null, {timeout: 20000, polling: 50}).then(() => true, () => false);
  check(heard, 'after the click, sound reaches the page\'s Web Audio analyser');
  await live.evaluate(() => window.stage.close());
  await live.close();
} catch (e) {
  check(false, 'the page test ran to its end', e && e.stack || String(e));
} finally {
  await browser.close();
  server.close();
  fs.rmSync(work, {recursive: true, force: true});
}
console.log(`page: ${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
