// The recordings as a browser shows them: Debian's Chromium plays the MKV
// and the MP4 that `slideshow --record` writes, and the picture it draws is
// the show's own screen, to the bit for the lossless MKV and within the
// 4:2:0 H.264's rounding for the MP4 (colours, not only shapes: a lossless
// RGB stream under a colour matrix the browser ignores shows green and pink).
//   node tests/web/recording_colours_test.js --slideshow build/host/slideshow
'use strict';

const { execFileSync } = require('child_process');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const { launch } = require('./chromium');

function argument(name) {
  const at = process.argv.indexOf(name);
  if (at < 0 || at + 1 >= process.argv.length) throw new Error(`usage: ${process.argv[1]} --slideshow PATH`);
  return process.argv[at + 1];
}

// Up to the first picture (it comes at 5.26 s), which then stands still.
const kSeconds = 6;
const kSeekSeconds = 5.8;

const kTypes = { '.png': 'image/png', '.mp4': 'video/mp4', '.mkv': 'video/x-matroska' };

async function main() {
  const slideshow = argument('--slideshow');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'recording-colours-'));
  for (const name of ['show.mkv', 'show.mp4']) {
    try {
      execFileSync(slideshow, ['--max-seconds', String(kSeconds), '--record', path.join(dir, name),
        '--screenshot', path.join(dir, 'screen.png')], { stdio: ['ignore', 'ignore', 'ignore'] });
    } catch (e) {
      // --max-seconds ends the run with 124.
      if (e.status !== 124) throw e;
    }
  }
  for (const name of ['show.mkv', 'show.mp4', 'screen.png']) {
    if (!fs.existsSync(path.join(dir, name))) throw new Error(`${name} was not written`);
  }
  const server = http.createServer((req, res) => {
    const file = path.join(dir, path.basename(decodeURIComponent(req.url)));
    if (!fs.existsSync(file)) { res.writeHead(404); res.end(); return; }
    // Byte ranges, without which the browser cannot seek in a video.
    const bytes = fs.readFileSync(file);
    const type = kTypes[path.extname(file)] || 'application/octet-stream';
    const range = /bytes=(\d*)-(\d*)/.exec(req.headers.range || '');
    if (!range) {
      res.writeHead(200, { 'Content-Type': type, 'Accept-Ranges': 'bytes', 'Content-Length': bytes.length });
      res.end(bytes);
      return;
    }
    const from = range[1] ? Number(range[1]) : Math.max(0, bytes.length - Number(range[2]));
    const to = range[1] && range[2] ? Math.min(Number(range[2]), bytes.length - 1) : bytes.length - 1;
    res.writeHead(206, { 'Content-Type': type, 'Accept-Ranges': 'bytes', 'Content-Length': to - from + 1,
      'Content-Range': `bytes ${from}-${to}/${bytes.length}` });
    res.end(bytes.subarray(from, to + 1));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const base = `http://127.0.0.1:${server.address().port}/`;
  const browser = await launch();
  let failed = false;
  try {
    const page = await browser.open(base + 'screen.png');
    await new Promise((resolve) => setTimeout(resolve, 500));
    const limits = { 'show.mkv': { worst: 0, mean: 0 }, 'show.mp4': { worst: 32, mean: 1.5 } };
    for (const [name, limit] of Object.entries(limits)) {
      // Each VGA pixel against the centre of its block in the video's frame.
      const r = await page.evaluate(`(async () => {
        const img = new Image(); img.src = '${base}screen.png'; await img.decode();
        const v = document.createElement('video'); v.muted = true; v.src = '${base}${name}';
        const loaded = await new Promise((done) => { v.onloadeddata = () => done(''); v.onerror = () => done('cannot play: ' + (v.error && v.error.message)); setTimeout(() => done('timed out loading'), 20000); });
        if (loaded) return { error: loaded };
        v.currentTime = ${kSeekSeconds};
        const sought = await new Promise((done) => { v.onseeked = () => done(''); setTimeout(() => done('timed out seeking'), 20000); });
        if (sought) return { error: sought };
        // The sought frame reaches the element a moment after the event.
        await new Promise((done) => { if (v.requestVideoFrameCallback) v.requestVideoFrameCallback(() => done()); setTimeout(done, 1000); });
        const a = document.createElement('canvas'); a.width = img.width; a.height = img.height;
        a.getContext('2d').drawImage(img, 0, 0);
        const want = a.getContext('2d').getImageData(0, 0, img.width, img.height).data;
        const b = document.createElement('canvas'); b.width = v.videoWidth; b.height = v.videoHeight;
        b.getContext('2d').drawImage(v, 0, 0);
        const got = b.getContext('2d').getImageData(0, 0, v.videoWidth, v.videoHeight).data;
        let worst = 0, sum = 0, n = 0;
        for (let y = 0; y < img.height; ++y) {
          for (let x = 0; x < img.width; ++x) {
            const gx = Math.floor((x + 0.5) * v.videoWidth / img.width), gy = Math.floor((y + 0.5) * v.videoHeight / img.height);
            for (let k = 0; k < 3; ++k) {
              const d = Math.abs(want[(y * img.width + x) * 4 + k] - got[(gy * v.videoWidth + gx) * 4 + k]);
              worst = Math.max(worst, d); sum += d; ++n;
            }
          }
        }
        return { worst, mean: sum / n, width: v.videoWidth, height: v.videoHeight, at: v.currentTime };
      })()`);
      if (r.error) {
        console.error(`FAIL ${name}: ${r.error}`);
        failed = true;
        continue;
      }
      const ok = r.worst <= limit.worst && r.mean <= limit.mean;
      console.log(`${ok ? 'ok' : 'FAIL'} ${name} in Chromium (${r.width}x${r.height}, at ${r.at} s): largest difference ${r.worst}, ` +
        `mean ${r.mean.toFixed(3)} (at most ${limit.worst} and ${limit.mean})`);
      failed = failed || !ok;
    }
    if (page.errors.length) {
      console.error(`FAIL page errors: ${page.errors.join('; ')}`);
      failed = true;
    }
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
  if (failed) process.exit(1);
}

main().catch((e) => { console.error(e); process.exit(1); });
