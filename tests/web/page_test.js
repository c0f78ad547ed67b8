// The web page in a real browser: Debian's Chromium, headless, loads
// slideshow.html from a static server on 127.0.0.1 and plays it; its
// canvas and the sound its worklet takes in are compared with the native
// build's PNG frames and --record WAV of the same show, its layout is
// measured at phone and desktop sizes from its own boxes, and its song
// view is compared with `mxm render --ticks` of the same song.
//
//   node page_test.js --page slideshow.html --slideshow build/host/slideshow --mxm build/tools/mxm/mxm
//        --song assets/song.mxm [--screenshots DIR] [--report report.json]
'use strict';

const { execFileSync } = require('child_process');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const { launch } = require('./chromium');
const { readPngRgb } = require('./png_rgb');
const modSong = require('./mod_song');

const PIT_HZ = 315000000 / 264;
const AUDIO_CHECK_SECONDS = 20;

const args = {};
for (let i = 2; i < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
if (!args.page || !args.slideshow || !args.mxm || !args.song) {
  console.error('usage: page_test.js --page slideshow.html --slideshow PATH --mxm PATH --song MXM [--screenshots DIR] [--report JSON]');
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
  const keyName = text || code;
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

// ---- layout -----------------------------------------------------------------------

// A phone held both ways (a touch screen) and two desktop windows (a mouse).
// The mouse ones first: once touch emulation has been on, turning it off
// leaves headless Chromium with no pointer at all.
const SIZES = [
  { name: 'laptop', width: 1280, height: 800, touch: false },
  { name: 'desktop', width: 1920, height: 1080, touch: false },
  { name: 'phone', width: 390, height: 844, touch: true },
  { name: 'phone held sideways', width: 844, height: 390, touch: true },
];
const [LAPTOP, DESKTOP, PHONE, PHONE_SIDEWAYS] = SIZES;

let touchOn = false;
async function setSize(page, size) {
  await page.send('Emulation.setDeviceMetricsOverride', { width: size.width, height: size.height, deviceScaleFactor: 1, mobile: size.touch });
  // Touch emulation only switched when it changes: merely turning it off
  // takes away the mouse that the browser was told of.
  if (size.touch !== touchOn) await page.send('Emulation.setTouchEmulationEnabled', { enabled: size.touch, maxTouchPoints: size.touch ? 5 : 1 });
  touchOn = size.touch;
  await page.evaluate('new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))');
}

// The boxes of every control shown, the seek bar's marks and the picture.
const LAYOUT = `(() => {
  const box = (e) => { const r = e.getBoundingClientRect(); return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width }; };
  const shown = (e) => e.getClientRects().length > 0 && e.getBoundingClientRect().width > 0 && !e.closest('[hidden]');
  const ids = ['play', 'time', 'progress', 'open', 'volume-label', 'fullscreen', 'start', 'notice', 'hint', 'back', 'song-position'];
  const controls = ids.map((id) => document.getElementById(id)).filter(shown).map((e) => ({ id: e.id, ...box(e) }));
  const screen = document.getElementById('screen');
  return { width: innerWidth, height: innerHeight, controls, bar: box(document.getElementById('progress')),
           marks: [...document.querySelectorAll('.mark')].filter(shown).map(box), screen: shown(screen) ? box(screen) : null };
})()`;

const overlap = (a, b) => Math.min(a.right, b.right) - Math.max(a.left, b.left) > 0.5 && Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 0.5;
const ON_PICTURE = ['start', 'notice', 'hint'];

// Every control inside the viewport, none over another or over the
// picture, the seek bar at least half as wide as the viewport and its
// marks beside it, not on it.
function checkLayout(layout, what) {
  const problems = [];
  for (const c of layout.controls) {
    if (c.left < 0 || c.top < 0 || c.right > layout.width + 0.5 || c.bottom > layout.height + 0.5) problems.push(`${c.id} outside the viewport`);
    if (layout.screen && ON_PICTURE.includes(c.id) && overlap(c, layout.screen)) problems.push(`${c.id} over the picture`);
  }
  for (let i = 0; i < layout.controls.length; ++i) {
    for (let j = i + 1; j < layout.controls.length; ++j) {
      if (overlap(layout.controls[i], layout.controls[j])) problems.push(`${layout.controls[i].id} over ${layout.controls[j].id}`);
    }
  }
  if (layout.bar.width < layout.width / 2) problems.push(`seek bar ${layout.bar.width} px wide`);
  if (layout.marks.some((m) => overlap(m, layout.bar))) problems.push('a mark on the seek bar');
  return check(`${what}: controls inside the viewport, apart, off the picture; seek bar wide and clear`, problems.length === 0,
    problems.join('; ') || `${layout.controls.map((c) => c.id).join(' ')}, bar ${Math.round(layout.bar.width)} of ${layout.width} px`);
}

async function screenshot(page, name) {
  if (!args.screenshots) return;
  const shot = await page.send('Page.captureScreenshot', { format: 'png' });
  fs.writeFileSync(path.join(args.screenshots, name), Buffer.from(shot.data, 'base64'));
}

// ---- the song view against mxm render --ticks ---------------------------------------

function renderTicks(mxm, song, work) {
  const ticks = path.join(work, 'song.ticks');
  const out = execFileSync(path.resolve(mxm), ['render', song, '-o', path.join(work, 'song.wav'), '--ticks', ticks], { encoding: 'utf8' });
  const lines = fs.readFileSync(ticks, 'utf8').trim().split('\n').filter((l) => !l.startsWith('#'));
  const byTick = new Map();
  for (const line of lines) {
    const f = line.split(' ').map(Number);
    const channels = [];
    for (let c = 5; c + 5 < f.length; c += 6) channels.push({ note: f[c], instrument: f[c + 1], volume: f[c + 2], frequency: f[c + 5] });
    byTick.set(f[0], { clock: f[1], order: f[2], row: f[3], channels });
  }
  return { byTick, seconds: Number(/ ([0-9.]+) s /.exec(out)[1]) };
}

// The view's tick, row and voices at the sound heard, against the line of
// that tick: the same clock, order and row, and each voice running at the
// frequency the player gave its channel.
async function checkSongView(page, ticks, what) {
  const v = await page.evaluate(`(() => { const a = slideshowTest.state().clock; const s = slideshowTest.song();
    return { a, s, b: slideshowTest.state().clock }; })()`);
  const t = ticks.byTick.get(v.s.shown.tick);
  const next = ticks.byTick.get(v.s.shown.tick + 1);
  const problems = [];
  if (!t) problems.push(`tick ${v.s.shown.tick} not in the render`);
  else {
    if (t.clock !== v.s.shown.clock) problems.push(`clock ${v.s.shown.clock} for ${t.clock}`);
    if (t.order !== v.s.shown.order || t.row !== v.s.shown.row) problems.push(`order ${v.s.shown.order} row ${v.s.shown.row} for ${t.order} ${t.row}`);
    if (next && !(t.clock <= v.b + 1 && next.clock > v.a - 0.06 * PIT_HZ)) problems.push(`tick at ${t.clock} not the one heard at ${v.a}`);
    if (!v.s.voices.length) problems.push('no voice shown');
    for (const voice of v.s.voices) {
      const c = t.channels[voice.number];
      if (!c || c.frequency !== voice.frequency) problems.push(`voice ${voice.number} at ${voice.frequency} for ${c && c.frequency}`);
      if (voice.sample < 0 || !voice.instrument) problems.push(`voice ${voice.number} without its sample`);
    }
  }
  return check(`${what}: the song view's row and voices agree with mxm render --ticks`, problems.length === 0,
    problems.join('; ') || `tick ${v.s.shown.tick}, order ${t.order} row ${t.row}, voices ${v.s.voices.map((x) => x.number + ':' + x.frequency).join(' ')}`);
}

// Opens a song through the page's own button and the browser's file chooser.
async function openWithButton(page, file) {
  const chooser = new Promise((resolve) => page.on((m) => { if (m.method === 'Page.fileChooserOpened') resolve(m.params); }));
  await click(page, '#open');
  const { backendNodeId } = await Promise.race([chooser, sleep(5000).then(() => { throw new Error('no file chooser opened'); })]);
  await page.send('DOM.setFileInputFiles', { files: [path.resolve(file)], backendNodeId });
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
    await waitFor(page, 'window.slideshowTest !== undefined', 60000, 'the page to start its PC');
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

    // The layout before the first play, at each size; the drop hint only
    // where a mouse could drop a file.
    for (const size of SIZES) {
      await setSize(page, size);
      checkLayout(await page.evaluate(LAYOUT), `${size.name} ${size.width}x${size.height} before play`);
      const hint = await page.evaluate(`(() => { const h = document.getElementById('hint'); return h.getClientRects().length > 0; })()`);
      check(`${size.name}: the drop hint ${size.touch ? 'hidden on a touch screen' : 'shown with a mouse'}`, hint === !size.touch);
      if (size.name === 'phone') await screenshot(page, 'web-phone.png');
      if (size === LAPTOP) await screenshot(page, 'web.png');
    }
    await setSize(page, LAPTOP);
    await page.send('Page.setInterceptFileChooserDialog', { enabled: true });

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
      if (i === 0 && args.screenshots) {
        await setSize(page, PHONE);
        await screenshot(page, 'web-phone-playing.png');
        await setSize(page, LAPTOP);
      }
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

    // While playing, on a phone.
    await setSize(page, PHONE);
    checkLayout(await page.evaluate(LAYOUT), 'phone while playing');
    await setSize(page, LAPTOP);

    // The keys wherever focus is: arrows seek 5 s, Home goes to the start,
    // and the slider tells its real position; Space on a focused button
    // pauses rather than pressing it.
    let chooserOpened = false;
    page.on((m) => { if (m.method === 'Page.fileChooserOpened') chooserOpened = true; });
    for (const [focus, code, seconds] of [['open', 'ArrowRight', 5], ['fullscreen', 'ArrowRight', 5], ['progress', 'ArrowLeft', -5], ['play', 'Home', null]]) {
      await page.evaluate(`document.getElementById('${focus}').focus()`);
      const from = (await state(page)).clock / PIT_HZ;
      await key(page, code);
      await waitFor(page, 'slideshowTest.state().landed', 20000, 'a seek by key to land');
      const s = await state(page);
      const wanted = seconds === null ? 0 : from + seconds;
      const aria = await page.evaluate(`(() => { const p = document.getElementById('progress');
        return { now: Number(p.getAttribute('aria-valuenow')), max: Number(p.getAttribute('aria-valuemax')), text: p.getAttribute('aria-valuetext') }; })()`);
      const landed = s.seekClock / PIT_HZ;
      check(`${code} with focus on #${focus} seeks to ${wanted.toFixed(1)} s, and the slider says so`,
        Math.abs(landed - wanted) < 0.1 && Math.abs(aria.now - s.clock / PIT_HZ) <= 1 && aria.max === Math.round(meta.show.duration) &&
        aria.text.endsWith(' of 1:29'), `landed at ${landed.toFixed(3)} s; aria ${JSON.stringify(aria)}`);
    }
    await page.evaluate(`document.getElementById('open').focus()`);
    await key(page, 'Space', ' ');
    await sleep(300);
    const spaced = await state(page);
    await key(page, 'Space', ' ');
    await sleep(300);
    check('Space with focus on "Open a song" pauses the show, no file chooser opens', spaced.paused && !(await state(page)).paused && !chooserOpened);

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
    for (const size of [PHONE, PHONE_SIDEWAYS, LAPTOP]) {
      await setSize(page, size);
      checkLayout(await page.evaluate(LAYOUT), `${size.name} at the end, the last picture clear`);
    }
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
    // A song dropped while the show plays at 30 s; back to the show goes on from there.
    await page.evaluate('slideshowTest.seek(30)');
    await waitFor(page, `slideshowTest.state().landed && slideshowTest.state().clock >= ${30.5 * PIT_HZ}`, 20000, 'the show at 30 s');
    const left = (await state(page)).clock;
    await dropFile(page, args.song, false);
    await waitFor(page, `slideshowTest.song().mode && /row [1-9]/.test(slideshowTest.song().position)`, 10000, 'the song to play');
    const s1 = await state(page);
    const song = await waitFor(page, `(() => { const s = slideshowTest.song(); return s.voices.some((v) => v.scopePeak > 0) && s; })()`,
      10000, 'a voice to sound');
    const s2 = await state(page);
    check('a dropped song plays, with its order, row and the card\'s voices', s2.played > s1.played &&
      song.name === path.basename(args.song) && song.title === song.name && song.song.channels === 4, JSON.stringify(song).slice(0, 300));
    await click(page, '#back');
    await waitFor(page, `!slideshowTest.song().mode && slideshowTest.state().landed && slideshowTest.state().played > 0`, 20000, 'the show again');
    const back = await state(page);
    check('"Back to the show" goes on from where the show was left', back.seekClock >= left && back.seekClock - left < 0.5 * PIT_HZ,
      `left at ${(left / PIT_HZ).toFixed(3)} s, back at ${(back.seekClock / PIT_HZ).toFixed(3)} s`);
    await waitFor(page, `slideshowTest.state().clock >= ${back.seekClock + 0.3 * PIT_HZ}`, 5000, 'the show to play on');
    await checkCanvas(page, show, 'the picture after going back to the show');

    // A tracker song through "Open a song": its title, instrument names and
    // length, the song view against the render's ticks, its seek bar.
    const mod = path.join(work, 'page-test.mod');
    fs.writeFileSync(mod, modSong.makeModSong());
    const ticks = renderTicks(args.mxm, mod, work);
    await setSize(page, DESKTOP);
    await openWithButton(page, mod);
    await waitFor(page, `slideshowTest.song().mode && slideshowTest.song().length !== null && slideshowTest.state().played > 0`, 20000, 'the opened song to play');
    const opened = await page.evaluate('slideshowTest.song()');
    const about = await page.evaluate(`[document.getElementById('song-title').textContent, [...document.querySelectorAll('#instruments li')].slice(0, 3).map((l) => l.textContent)]`);
    check('the opened song shows its own title, instrument names and length', about[0] === modSong.TITLE &&
      JSON.stringify(about[1]) === JSON.stringify(modSong.INSTRUMENTS) && Math.abs(opened.length / PIT_HZ - ticks.seconds) < 0.001,
      `${JSON.stringify(about)}, ${(opened.length / PIT_HZ).toFixed(3)} s against the render's ${ticks.seconds} s`);
    const songCpuStart = { cpu: cpuSeconds(browser.pid), wall: Date.now(), s: await state(page) };
    for (const at of [1.5, 3.2, 5.1]) {
      await waitFor(page, `slideshowTest.state().clock >= ${at * PIT_HZ}`, 10000, `the song at ${at} s`);
      await checkSongView(page, ticks, `song at ${at} s`);
    }
    await waitFor(page, `slideshowTest.state().clock >= ${9 * PIT_HZ}`, 10000, 'the song at 9 s');
    const songCpuEnd = { cpu: cpuSeconds(browser.pid), wall: Date.now(), s: await state(page) };
    const songWall = (songCpuEnd.wall - songCpuStart.wall) / 1000;
    report.songViewCpuShareOfOneCore = (songCpuEnd.cpu - songCpuStart.cpu) / songWall;
    report.songViewPcSpeedVsRealTime = ((songCpuEnd.s.stats.pcClock - songCpuStart.s.stats.pcClock) / PIT_HZ) /
                                       ((songCpuEnd.s.stats.pcMs - songCpuStart.s.stats.pcMs) / 1000);
    await screenshot(page, 'web-song.png');
    checkLayout(await page.evaluate(LAYOUT), 'desktop with the song view');
    await setSize(page, PHONE);
    checkLayout(await page.evaluate(LAYOUT), 'phone with the song view');
    await screenshot(page, 'web-phone-song.png');
    await setSize(page, LAPTOP);
    // The song's seek bar seeks by replay, as the show's does.
    await click(page, '#progress', 11 / ticks.seconds);
    await waitFor(page, `slideshowTest.state().landed && slideshowTest.state().clock >= slideshowTest.state().seekClock + ${0.5 * PIT_HZ}`, 20000, 'the song after a seek');
    const songSeek = await state(page);
    check('the song\'s seek bar lands where it is pressed', Math.abs(songSeek.seekClock / PIT_HZ - 11) < 0.2, `${(songSeek.seekClock / PIT_HZ).toFixed(3)} s`);
    await checkSongView(page, ticks, 'song after a seek to 11 s');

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
