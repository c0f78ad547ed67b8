// A small four-channel MOD song made here, with a title and instrument
// names to show: a looped square lead, a looped saw bass, an unlooped
// noise hit, over two patterns.
'use strict';

const TITLE = 'Page test song';
const INSTRUMENTS = ['Square lead', 'Saw bass', 'Noise hit'];
const ROWS = 64, CHANNELS = 4;
const PERIODS = { 'C-2': 428, 'E-2': 340, 'G-2': 285, 'C-3': 214, 'E-3': 170, 'G-3': 143, 'A-1': 508, 'C-1': 856 };

function sampleData() {
  const square = Buffer.alloc(32);
  for (let i = 0; i < 32; ++i) square[i] = (i < 16 ? 90 : -90) & 0xFF;
  const saw = Buffer.alloc(64);
  for (let i = 0; i < 64; ++i) saw[i] = (i * 4 - 128) & 0xFF;
  const noise = Buffer.alloc(2000);
  let seed = 12345;
  for (let i = 0; i < noise.length; ++i) {
    seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF;
    noise[i] = (((seed >> 16) & 0xFF) * (1 - i / noise.length)) & 0xFF;
  }
  return [{ data: square, loop: true }, { data: saw, loop: true }, { data: noise, loop: false }];
}

function cell(note, instrument, effect = 0, param = 0) {
  const period = note ? PERIODS[note] : 0;
  return [(instrument & 0xF0) | (period >> 8), period & 0xFF, ((instrument & 0x0F) << 4) | effect, param];
}

// Pattern p: the lead walks up (a different tune per pattern), the bass
// every 8 rows, the noise every 4, channel 3 a lead an octave up with
// volume changes (effect C).
function pattern(p) {
  const lead = p === 0 ? ['C-2', 'E-2', 'G-2', 'C-3'] : ['G-2', 'E-2', 'C-2', 'E-3'];
  const rows = [];
  for (let r = 0; r < ROWS; ++r) {
    const row = [[0, 0, 0, 0], [0, 0, 0, 0], [0, 0, 0, 0], [0, 0, 0, 0]];
    if (r % 4 === 0) row[0] = cell(lead[(r / 4) % 4], 1);
    if (r % 8 === 0) row[1] = cell(r % 16 === 0 ? 'C-1' : 'A-1', 2);
    if (r % 4 === 2) row[2] = cell('C-3', 3);
    if (r % 16 === 6) row[3] = cell('G-3', 1, 0xC, 0x20 + r);
    rows.push(...row.flat());
  }
  return Buffer.from(rows);
}

function makeModSong() {
  const samples = sampleData();
  const header = Buffer.alloc(20 + 31 * 30 + 2 + 128 + 4);
  header.write(TITLE, 0, 'latin1');
  samples.forEach((s, i) => {
    const at = 20 + i * 30;
    header.write(INSTRUMENTS[i], at, 'latin1');
    header.writeUInt16BE(s.data.length / 2, at + 22);
    header[at + 24] = 0;          // finetune
    header[at + 25] = 48;         // volume
    header.writeUInt16BE(0, at + 26);
    header.writeUInt16BE(s.loop ? s.data.length / 2 : 1, at + 28);
  });
  const orders = [0, 1];
  const at = 20 + 31 * 30;
  header[at] = orders.length;
  header[at + 1] = 127;
  orders.forEach((o, i) => { header[at + 2 + i] = o; });
  header.write('M.K.', at + 2 + 128, 'latin1');
  return Buffer.concat([header, pattern(0), pattern(1), ...samples.map((s) => s.data)]);
}

module.exports = { makeModSong, TITLE, INSTRUMENTS, CHANNELS };
