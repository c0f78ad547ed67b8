// The web page in a real browser: Debian's Chromium, headless, loads
// slideshow.html from a static server on 127.0.0.1 and plays it; its
// canvas and the sound its worklet takes in are compared with the native
// build's PNG frames and --record WAV of the same show.
//
//   node page_test.js --page slideshow.html --slideshow build/host/slideshow --mxm build/tools/mxm/mxm
//        --song assets/song.mxm [--screenshot docs/images/web.png] [--report report.json]
'use strict';

const { execFileSync } = require('child_process');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const { launch } = require('./chromium');
const { readPngRgb } = require('./png_rgb');

const PIT_HZ = 315000000 / 264;
const AUDIO_CHECK_SECONDS = 20;

const args = {};
for (let i = 2; i < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
if (!args.page || !args.slideshow || !args.mxm || !args.song) {
  console.error('usage: page_test.js --page slideshow.html --slideshow PATH --mxm PATH --song MXM [--screenshot PNG] [--report JSON]');
  process.exit(2);
}

let passed = 0, failed = 0;
function check(name, ok, detail = '') {
  if (ok) passed += 1; else failed += 1;
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}${detail ? ' — ' + detail : ''}`);
  return ok;
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// ---- the native build's show ------------------------------------------------

function nativeShow(slideshow, work) {
  const wav = path.join(work, 'show.wav');
  const frames = path.join(work, 'frames');
  execFileSync(slideshow, ['--record', wav], { stdio: 'ignore' });
  execFileSync(slideshow, ['--frames', frames], { stdio: 'ignore' });
  const bytes = fs.readFileSync(wav);
  let at = 12, samples = null;
  while (at < bytes.length) {
    const id = bytes.toString('latin1', at, at + 4), size = bytes.readUInt32LE(at + 4);
    if (id === 'data') { samples = bytes.subarray(at + 8, at + 8 + size); break; }
    at += 8 + size + (size & 1);
  }
  const list = fs.readdirSync(frames).filter((f) => f.endsWith('.png')).sort()
    .map((f) => ({ seconds: Number(f.replace('.png', '')), file: path.join(frames, f) }));
  return { samples, frames: list };
}

// The native screen standing at a time: the last change at or before it.
function nativeFrameAt(show, seconds) {
  let found = null;
  for (const f of show.frames) if (f.seconds <= seconds + 1e-6) found = f;
  if (found && !found.rgb) found.rgb = readPngRgb(found.file).rgb;
  return found;
}

function uniform(rgb) {
  for (let i = 3; i < rgb.length; i += 3) if (rgb[i] !== rgb[0] || rgb[i + 1] !== rgb[1] || rgb[i + 2] !== rgb[2]) return false;
  return true;
}

// Where a picture change begins, as the timeline counts it: the first
// screen that differs from the one before it after a quarter-second's
// stillness (the screen starts black).
function pictureChanges(frames) {
  const changes = [];
  let last = null, lastChange = -Infinity;
  for (const f of frames) {
    const rgb = Buffer.from(readPngRgb(f.file).rgb);
    if (!last) last = Buffer.alloc(rgb.length);
    if (rgb.equals(last)) continue;
    if (f.seconds - lastChange >= 0.25) changes.push(f.seconds);
    last = rgb;
    lastChange = f.seconds;
  }
  return changes;
}

// ---- a static server -----------------------------------------------------------

function serve(dir) {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.mxm': 'application/octet-stream' };
  const server = http.createServer((req, res) => {
    const file = path.join(dir, path.normalize(decodeURIComponent(req.url.split('?')[0])).replace(/^(\.\.[/\\])+/, ''));
    fs.readFile(file, (err, body) => {
      if (err) { res.writeHead(404); res.end(); return; }
      res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
      res.end(body);
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// ---- CPU time of the browser's processes -----------------------------------------

function processTree(root) {
  const parents = new Map();
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      parents.set(Number(pid), { ppid: Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]), stat });
    } catch { /* gone */ }
  }
  const tree = new Set([root]);
  for (let grew = true; grew;) {
    grew = false;
    for (const [pid, { ppid }] of parents) if (!tree.has(pid) && tree.has(ppid)) { tree.add(pid); grew = true; }
  }
  return [...tree].filter((p) => parents.has(p)).map((p) => parents.get(p).stat);
}

function cpuSeconds(root) {
  let ticks = 0;
  for (const stat of processTree(root)) {
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    ticks += Number(fields[11]) + Number(fields[12]);  // utime, stime
  }
  return ticks / 100;
}

// ---- the page ----------------------------------------------------------------------

async function waitFor(page, expression, timeoutMs, what) {
  const until = Date.now() + timeoutMs;
  for (;;) {
    const value = await page.evaluate(expression);
    if (value) return value;
    if (Date.now() > until) throw new Error(`timed out waiting for ${what || expression}`);
    await sleep(25);
  }
}

async function click(page, selector, fraction = 0.5) {
  const [x, y] = await page.evaluate(`(() => { const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
    return [r.left + r.width * ${fraction}, r.top + r.height / 2]; })()`);
  for (const type of ['mousePressed', 'mouseReleased']) {
    await page.send('Input.dispatchMouseEvent', { type, x, y, button: 'left', clickCount: 1 });
  }
  return x;
}

async function key(page, code, text) {
  const keyName = text === ' ' ? ' ' : text;
  await page.send('Input.dispatchKeyEvent', { type: 'keyDown', code, key: keyName, text });
  await page.send('Input.dispatchKeyEvent', { type: 'keyUp', code, key: keyName });
}

const state = (page) => page.evaluate('slideshowTest.state()');

// The canvas with the clock of the sound playing just before and after.
async function canvasAt(page) {
  for (;;) {
    const r = await page.evaluate(`(() => { const a = slideshowTest.state().clock; const rgb = slideshowTest.canvasRgb();
      return { a, rgb, b: slideshowTest.state().clock }; })()`);
    return { before: r.a / PIT_HZ, after: r.b / PIT_HZ, rgb: Buffer.from(r.rgb, 'base64') };
  }
}

// Compares the canvas with the native screen of the same time; retries
// when a picture change falls between the two clock readings.
async function checkCanvas(page, show, name) {
  for (let attempt = 0; attempt < 20; ++attempt) {
    const c = await canvasAt(page);
    const a = nativeFrameAt(show, c.before), b = nativeFrameAt(show, c.after);
    if (a !== b) { await sleep(30); continue; }
    return check(name, a && c.rgb.equals(a.rgb), `page at ${c.before.toFixed(3)} s against native frame ${a ? a.seconds.toFixed(6) : 'none'}`);
  }
  return check(name, false, 'the canvas never held still between two readings');
}

function sameSamples(recorded, wav, firstFrame, frames) {
  const want = wav.subarray(firstFrame * 4, (firstFrame + frames) * 4);
  const got = recorded.subarray(0, frames * 4);
  if (got.length < want.length) return { ok: false, why: `only ${got.length / 4} frames recorded, ${frames} wanted` };
  for (let i = 0; i < want.length; i += 2) {
    if (want.readInt16LE(i) !== got.readInt16LE(i)) {
      return { ok: false, why: `first difference at frame ${firstFrame + (i >> 2)} (${got.readInt16LE(i)} for ${want.readInt16LE(i)})` };
    }
  }
  return { ok: true, why: `${frames} frames from card frame ${firstFrame} equal` };
}

async function main() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'page-test-'));
  const report = {};
  const show = nativeShow(args.slideshow, work);
  const pictures = show.frames.filter((f) => !uniform(readPngRgb(f.file).rgb)).map((f) => f.seconds);
  const changes = pictureChanges(show.frames);
  const server = await serve(path.dirname(path.resolve(args.page)));
  const browser = await launch(args.chromium);
  try {
    const page = await browser.open(`http://127.0.0.1:${server.address().port}/${path.basename(args.page)}`);
    await waitFor(page, 'window.slideshowTest !== undefined', 20000, 'the page to start its PC');
    const meta = await page.evaluate('({ show: SHOW, size: document.documentElement.outerHTML.length })');
    check('the page marks the 19 picture changes where the native show has them',
      meta.show.pictures.length === 19 && changes.length === 19 &&
      meta.show.pictures.every((s, i) => Math.abs(s - changes[i]) < 1e-5), `${meta.show.pictures.map((s) => s.toFixed(2)).join(' ')}`);

    // Before any gesture: picture 0 and the play button, no sound.
    await waitFor(page, `slideshowTest.state().stats.pcClock >= ${(pictures[0] + 0.05) * PIT_HZ}`, 10000, 'picture 0');
    await sleep(100);
    const poster = await page.evaluate('slideshowTest.canvasRgb()');
    const picture0 = nativeFrameAt(show, pictures[0] + 0.01);
    check('before the first play the canvas shows picture 0', Buffer.from(poster, 'base64').equals(picture0.rgb));
    const before = await page.evaluate(`({ button: !document.getElementById('start').hidden, s: slideshowTest.state() })`);
    check('the play button waits for a gesture, nothing played yet', before.button && before.s.played === 0 && !before.s.everPlayed);
    if (args.screenshot) {
      const shot = await page.send('Page.captureScreenshot', { format: 'png' });
      fs.writeFileSync(args.screenshot, Buffer.from(shot.data, 'base64'));
    }

    // Play from power-on, in real time, collecting what the worklet takes in.
    await page.evaluate('slideshowTest.record()');
    await click(page, '#start');
    await waitFor(page, 'slideshowTest.state().played > 0', 5000, 'sound to flow');
    const early = pictures.filter((s) => s < AUDIO_CHECK_SECONDS + 1);
    let cpuStart = null;
    for (let i = 0; i < early.length; ++i) {
      await waitFor(page, `slideshowTest.state().clock >= ${(early[i] + 0.25) * PIT_HZ}`, 30000, `picture ${i}`);
      if (i === 1) cpuStart = { cpu: cpuSeconds(browser.pid), wall: Date.now(), s: await state(page) };
      await checkCanvas(page, show, `picture ${i} on the canvas at its time while playing`);
    }
    await waitFor(page, `slideshowTest.state().clock >= ${(AUDIO_CHECK_SECONDS + 0.3) * PIT_HZ}`, 30000, 'the first 20 s');
    const cpuEnd = { cpu: cpuSeconds(browser.pid), wall: Date.now(), s: await state(page) };
    const wallSeconds = (cpuEnd.wall - cpuStart.wall) / 1000;
    report.cpuShareOfOneCore = (cpuEnd.cpu - cpuStart.cpu) / wallSeconds;
    report.pcShareOfOneCore = (cpuEnd.s.stats.pcMs - cpuStart.s.stats.pcMs) / 1000 / wallSeconds;
    report.pcSpeedVsRealTime = ((cpuEnd.s.stats.pcClock - cpuStart.s.stats.pcClock) / PIT_HZ) /
                               ((cpuEnd.s.stats.pcMs - cpuStart.s.stats.pcMs) / 1000);
    report.starvedFrames = cpuEnd.s.stats.starvedFrames;
    const recording = await page.evaluate('slideshowTest.takeRecording()');
    const first = sameSamples(Buffer.from(recording.base64, 'base64'), show.samples, 0, AUDIO_CHECK_SECONDS * 44100);
    check(`the worklet's input for the first ${AUDIO_CHECK_SECONDS} s equals the native --record WAV`, first.ok && recording.firstFrame === 0, first.why);
    report.audioFirst20s = first.why;

    // Space pauses: the clock and the sound stand still; Space again goes on.
    await key(page, 'Space', ' ');
    await sleep(300);
    const p1 = await state(page);
    await sleep(1000);
    const p2 = await state(page);
    check('Space pauses: neither the sound nor the clock moves', p1.paused && p2.played === p1.played && p2.clock === p1.clock,
      `${(p1.clock / PIT_HZ).toFixed(3)} s`);
    await key(page, 'Space', ' ');
    await sleep(600);
    const p3 = await state(page);
    check('Space again plays on from there', !p3.paused && p3.played > p2.played && p3.clock > p2.clock);

    // Seeks on the progress bar: the landing point, and the screen there.
    const box = await page.evaluate(`(() => { const r = document.getElementById('progress').getBoundingClientRect(); return [r.left, r.width]; })()`);
    const late = pictures.filter((s) => s >= AUDIO_CHECK_SECONDS + 1);
    const seekTimes = [];
    for (let i = 0; i < late.length; ++i) {
      const target = late[i] + 0.4;
      const t0 = Date.now();
      const x = await click(page, '#progress', target / meta.show.duration);
      const wanted = (x - box[0]) / box[1] * meta.show.duration;
      await waitFor(page, 'slideshowTest.state().landed', 20000, 'a seek to land');
      seekTimes.push({ seconds: wanted, ms: Date.now() - t0 });
      const s = await state(page);
      check(`seek to ${wanted.toFixed(2)} s lands there`, Math.abs(s.seekClock / PIT_HZ - wanted) < 1e-3 && s.firstFrame > 0,
        `seek clock ${(s.seekClock / PIT_HZ).toFixed(4)} s, first card frame ${s.firstFrame}`);
      await waitFor(page, `slideshowTest.state().clock >= ${s.seekClock + 0.2 * PIT_HZ}`, 5000, 'sound after the seek');
      await checkCanvas(page, show, `picture ${early.length + i} on the canvas after seeking to it`);
    }
    report.seeks = seekTimes;

    // The sound after a seek is the native sound from the card frame it landed on.
    // Recording on before the seek: the worklet then keeps the new stream from its first block.
    await page.evaluate('slideshowTest.record()');
    await page.evaluate('slideshowTest.seek(40)');
    await waitFor(page, `slideshowTest.state().landed && slideshowTest.state().clock >= ${41.2 * PIT_HZ}`, 20000, 'sound after seeking to 40 s');
    const afterSeek = await page.evaluate('slideshowTest.takeRecording()');
    const tail = sameSamples(Buffer.from(afterSeek.base64, 'base64'), show.samples, afterSeek.firstFrame, 44100);
    check('after a seek to 40 s the sound equals the native WAV from the frame it landed on',
      tail.ok && afterSeek.stream === afterSeek.current && Math.abs(afterSeek.firstFrame / 44100 - 40) < 0.001, tail.why);

    // The end: the page says so and offers to play again.
    const t0 = Date.now();
    await page.evaluate(`slideshowTest.seek(${meta.show.duration - 0.8})`);
    await waitFor(page, 'slideshowTest.state().landed', 20000, 'the seek to the end');
    report.seekToEndMs = Date.now() - t0;
    report.replaySpeedVsRealTime = (meta.show.duration - 0.8) / (report.seekToEndMs / 1000);
    await waitFor(page, 'slideshowTest.state().ended', 10000, 'the end of the show');
    const end = await page.evaluate(`({ notice: document.getElementById('notice').textContent,
      again: !document.getElementById('start').hidden && document.getElementById('start').textContent })`);
    check('at the end the page says so and offers to play again', end.notice === 'The show has ended.' && /Play again/.test(end.again), JSON.stringify(end));
    await click(page, '#start');
    await sleep(800);
    const again = await state(page);
    check('play again starts from power-on', !again.paused && again.seekClock === 0 && again.clock > 0 && again.clock < 3 * PIT_HZ);

    // Dropped files: bad ones get the command-line tool's sentence, a song plays.
    for (const [name, bytes] of badFiles()) {
      const file = path.join(work, name);
      fs.writeFileSync(file, bytes);
      const cli = cliMessage(args.mxm, work, name);
      const message = await dropFile(page, file);
      check(`dropping ${name} shows the tool's message`, message === cli, JSON.stringify(message));
    }
    await dropFile(page, args.song, false);
    await waitFor(page, `slideshowTest.song().mode && /row [1-9]/.test(slideshowTest.song().position)`, 10000, 'the song to play');
    const s1 = await state(page);
    const song = await waitFor(page, `(() => { const s = slideshowTest.song(); return s.meters.some((h) => h !== '0%') && s; })()`,
      10000, 'a meter to move');
    const s2 = await state(page);
    check('a dropped song plays, with its order, row and a meter per channel', s2.played > s1.played &&
      song.name === path.basename(args.song) && song.meters.length === 4, JSON.stringify(song));
    await click(page, '#back');
    await waitFor(page, `!slideshowTest.song().mode && slideshowTest.state().played > 0`, 10000, 'the show again');

    check('no script errors on the page', page.errors.length === 0, page.errors.join('; '));
    report.pageBytes = fs.statSync(args.page).size;
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
  if (args.report) fs.writeFileSync(args.report, JSON.stringify(report, null, 2) + '\n');
  console.log(JSON.stringify(report));
}

// Files the player must refuse: not a module, a module cut short, a
// broken XM.
function badFiles() {
  const song = fs.readFileSync(args.song);
  const xm = Buffer.concat([Buffer.from('Extended Module: broken song        \x1a', 'latin1'), Buffer.alloc(100)]);
  return [['notes.mxm', Buffer.from('this is not a song at all')], ['cut.mxm', song.subarray(0, 300)], ['broken.xm', xm]];
}

// What `mxm render` says of a file, named as the page names it.
function cliMessage(mxm, dir, name) {
  try {
    execFileSync(path.resolve(mxm), ['render', name, '-o', 'out.wav'], { cwd: dir, stdio: ['ignore', 'ignore', 'pipe'] });
    return null;
  } catch (e) {
    return e.stderr.toString().trim().split('\n').pop();
  }
}

// Drops a file on the page as a person would, through the browser's drag
// and drop, and returns the message shown.
async function dropFile(page, file, wantMessage = true) {
  await page.evaluate(`document.getElementById('message').textContent = ''`);
  const [x, y] = await page.evaluate(`(() => { const r = document.getElementById('stage').getBoundingClientRect();
    return [r.left + r.width / 2, r.top + r.height / 2]; })()`);
  const data = { items: [], files: [path.resolve(file)], dragOperationsMask: 1 };
  await page.send('Input.dispatchDragEvent', { type: 'dragEnter', x, y, data });
  await page.send('Input.dispatchDragEvent', { type: 'dragOver', x, y, data });
  await page.send('Input.dispatchDragEvent', { type: 'drop', x, y, data });
  if (!wantMessage) return '';
  return waitFor(page, `document.getElementById('message').textContent`, 10000, 'a message');
}

main().then(() => {
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
}, (e) => {
  console.log(`FAIL ${e.message}`);
  console.log(`${passed} passed, ${failed + 1} failed`);
  process.exit(1);
});
