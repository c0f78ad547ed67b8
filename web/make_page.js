// Makes the one self-contained page: node make_page.js MODULE.js PAGE_DIR OUT.html
// The show's timeline (its length, when each picture change begins, the
// card's rate) is taken from a run of the same module here, so the page can
// mark the picture changes before it has played them.
'use strict';

const fs = require('fs');
const path = require('path');

const PIT_HZ = 315000000 / 264;

// The whole show, as fast as it goes; every slice resumed at once.
async function survey(modulePath) {
  const module = await require(path.resolve(modulePath))();
  const voices = new Set();
  let resume = null;
  const take = () => {
    for (let i = 0, n = module._web_slice_span_count(); i < n; ++i) voices.add(module._web_slice_span_voices(i));
    module._web_take_slice();
  };
  module.onSlice = (r) => { resume = r; };
  let ended = false;
  const done = module.ccall('web_show_run', 'number', ['number', 'number'], [0, 1 << 20], { async: true })
    .then((code) => { ended = true; return code; });
  while (!ended) {
    await new Promise((r) => setImmediate(r));
    if (resume) { take(); const r = resume; resume = null; r(); }
  }
  const code = await done;
  take();
  if (code !== 0) throw new Error(`the show ended with exit code ${code}`);
  if (voices.size !== 1) throw new Error(`the card changed its rate during the show (${[...voices]} voices)`);
  const [active] = voices;
  // The picture changes as the timeline counts them, from the run itself.
  const pictures = [];
  for (let i = 0, n = module._web_picture_count(); i < n; ++i) pictures.push(module._web_picture_clock(i) / PIT_HZ);
  return { duration: module._web_slice_clock() / PIT_HZ, pictures, rate: 617400 / active };
}

// Inline text must not close its script element early.
function scriptSafe(text, what) {
  if (/<\/script/i.test(text)) throw new Error(`${what} contains a closing script tag`);
  return text;
}

async function main() {
  const [modulePath, pageDir, out] = process.argv.slice(2);
  if (!out) throw new Error('usage: make_page.js MODULE.js PAGE_DIR OUT.html');
  const show = await survey(modulePath);
  if (show.pictures.length !== 19) throw new Error(`expected 19 picture changes, found ${show.pictures.length}`);
  const read = (name) => fs.readFileSync(path.join(pageDir, name), 'utf8');
  // Chromium loads a worklet from a data: URL on a page opened from disk (not from blob:).
  const worklet = 'data:text/javascript;base64,' + Buffer.from(read('worklet.js')).toString('base64');
  const showScript = `const SHOW = ${JSON.stringify(show)};\nconst WORKLET_URL = ${JSON.stringify(worklet)};`;
  const parts = {
    '/*STYLE*/': read('page.css'),
    '/*SHOW*/': showScript,
    '/*MODULE*/': scriptSafe(fs.readFileSync(modulePath, 'utf8'), 'the module'),
    '/*SONG_VIEW*/': scriptSafe(read('song_view.js'), 'song_view.js'),
    '/*PAGE*/': scriptSafe(read('page.js'), 'page.js'),
  };
  let html = read('page.html');
  for (const [mark, text] of Object.entries(parts)) {
    if (!html.includes(mark)) throw new Error(`page.html lacks ${mark}`);
    html = html.replace(mark, () => text);
  }
  fs.writeFileSync(out + '.tmp', html);
  fs.renameSync(out + '.tmp', out);
  console.log(`${out}: ${(html.length / 1e6).toFixed(2)} MB, ${show.pictures.length} pictures, ` +
              `${show.duration.toFixed(2)} s at ${show.rate} Hz`);
}

main().catch((e) => { console.error(`make_page: ${e.message}`); process.exit(1); });
