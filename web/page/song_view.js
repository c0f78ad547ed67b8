// The song view: the song's names, the pattern scrolling with the row
// heard, and the card's voices at the tick heard (note, frequency, volume,
// pan, sample, a scope of each voice's output). Everything comes from the
// run's own state: the player's channels and the card's voice registers.
'use strict';

// eslint-disable-next-line no-unused-vars
function createSongView(module, $) {
  const CHANNEL_FIELDS = 6;        // note, instrument, volume, panning, frequency word, voice on
  const VOICE_FIELDS = 6;          // number, frequency word, volume12, pan, address, sample
  const VOICE_HEIGHT = 30;
  const MONO = 'ui-monospace, "DejaVu Sans Mono", monospace';
  const FONT = '12px ' + MONO;
  const CELL_CHARS = 14;           // "C-4 01 40 A0F" and a space
  const CHAR_WIDTH_PER_PX = 0.6;   // a monospace character's width per pixel of its size
  const NOTES = module._web_note_key_off() + 1;  // none, 1..96, key off

  const patternCanvas = $('pattern'), voicesCanvas = $('voices');
  let song = null;        // names, orders, patterns, samples of the loaded song
  let shown = { tick: -1, order: -1, row: -1 };
  let voices = [];        // the voices at the tick shown
  let sounding = new Set();        // instruments heard at the tick shown
  let instrumentItems = new Map();  // instrument number to its list item
  // Notes as the C++ side prints them.
  const noteNames = Array.from({ length: NOTES }, (_, n) => module.UTF8ToString(module._web_note_name(n)));

  // Reads the loaded song's view from the module (patterns as they are needed).
  function load(fileName) {
    const text = (p) => module.UTF8ToString(p);
    const instruments = [];
    for (let i = 0, n = module._web_song_instrument_count(); i < n; ++i) instruments.push(text(module._web_song_instrument_name(i)));
    const samples = [];
    for (let i = 0, n = module._web_song_sample_count(); i < n; ++i) {
      samples.push({ name: text(module._web_song_sample_name(i)), instrument: module._web_song_sample_instrument(i),
                     index: module._web_song_sample_index(i) });
    }
    const orders = [];
    for (let i = 0, n = module._web_song_order_count(); i < n; ++i) orders.push(module._web_song_order(i));
    song = { title: text(module._web_song_title()), fileName, channels: module._web_song_channels(), instruments, samples,
             orders, patterns: new Map() };
    shown = { tick: -1, order: -1, row: -1 };
    drawnPattern = { number: -1, width: 0, rowHeight: 0 };
    voices = [];
    sounding = new Set();
    $('song-title').textContent = song.title || fileName;
    const list = $('instruments');
    // Named instruments only, under their own numbers (a MOD has 31 slots, most unused).
    instrumentItems = new Map();
    instruments.forEach((name, i) => {
      if (!name) return;
      const li = document.createElement('li');
      li.value = i + 1;
      li.textContent = name;
      instrumentItems.set(i + 1, li);
    });
    list.replaceChildren(...instrumentItems.values());
    $('instruments-panel').hidden = instruments.every((n) => !n);
    return song;
  }

  function about(seconds, formatTime) {
    if (!song) return;
    const parts = [song.title ? song.fileName : null, `${song.channels} channels`, `${song.orders.length} orders`,
                   seconds !== null ? formatTime(seconds) : 'measuring…'];
    $('song-about').textContent = parts.filter(Boolean).join(' · ');
  }

  // A pattern's rows, each a list of cell texts, read when first wanted.
  function pattern(number) {
    if (!song.patterns.has(number)) {
      const text = module.UTF8ToString(module._web_song_pattern_text(number));
      song.patterns.set(number, text ? text.split('\n').map((row) => row.split('|')) : []);
    }
    return song.patterns.get(number);
  }

  // A canvas drawn at the device's pixels, at a size in CSS pixels.
  function fit(canvas, width, height) {
    const scale = window.devicePixelRatio || 1;
    const w = Math.max(1, Math.round(width * scale)), h = Math.max(1, Math.round(height * scale));
    if (canvas.width !== w || canvas.height !== h) { canvas.width = w; canvas.height = h; }
    const paint = canvas.getContext('2d');
    paint.setTransform(scale, 0, 0, scale, 0, 0);
    return paint;
  }

  // The whole pattern, row under row, drawn when the pattern or the width changes.
  let drawnPattern = { number: -1, width: 0, rowHeight: 0 };
  function drawWholePattern(number, width) {
    const p = pattern(number);
    // As large as lets every channel fit, within reason.
    const size = Math.max(10, Math.min(16, Math.floor(width / ((4 + CELL_CHARS * song.channels) * CHAR_WIDTH_PER_PX))));
    const rowHeight = Math.round(size * 1.35);
    const height = Math.max(1, p.length) * rowHeight;
    patternCanvas.style.height = height + 'px';
    const paint = fit(patternCanvas, width, height);
    paint.fillStyle = '#0c0c0c';
    paint.fillRect(0, 0, width, height);
    paint.font = size + 'px ' + MONO;
    paint.textBaseline = 'middle';
    const charWidth = paint.measureText('0').width;
    const cellWidth = charWidth * CELL_CHARS;
    const left = charWidth * 4;
    for (let r = 0; r < p.length; ++r) {
      const y = r * rowHeight + rowHeight / 2;
      paint.fillStyle = r % 4 === 0 ? '#aaa' : '#666';
      paint.fillText(String(r).padStart(3, '0'), 0, y);
      paint.fillStyle = r % 4 === 0 ? '#ddd' : '#bbb';
      for (let c = 0; c < song.channels; ++c) {
        const x = left + c * cellWidth;
        if (x + cellWidth - charWidth > width) break;
        paint.fillText(p[r][c], x, y);
      }
    }
    const mark = $('pattern-mark');
    mark.style.height = rowHeight + 'px';
    mark.style.marginTop = -rowHeight / 2 + 'px';
    drawnPattern = { number, width, rowHeight };
  }

  function drawPattern(order, row) {
    const view = $('pattern-window');
    const number = song.orders[order] ?? 0;
    const width = view.clientWidth;
    if (number !== drawnPattern.number || width !== drawnPattern.width) drawWholePattern(number, width);
    const y = view.clientHeight / 2 - (row + 0.5) * drawnPattern.rowHeight;
    patternCanvas.style.transform = `translateY(${Math.round(y)}px)`;
  }

  function voiceLine(v, rate, channels) {
    const ch = v.number < channels.length ? channels[v.number] : null;
    const hz = (v.frequency / 1024) * rate;
    const gain = ((256 + (v.volume12 & 255)) * 2 ** (v.volume12 >> 8)) / (511 * 2 ** 15);
    const db = gain > 0 ? 20 * Math.log10(gain) : -Infinity;
    const s = v.sample >= 0 ? song.samples[v.sample] : null;
    const instrument = s ? (song.instruments[s.instrument - 1] || `instrument ${s.instrument}`) + (s.name && s.name !== song.instruments[s.instrument - 1] ? ` · ${s.name}` : '') : '';
    return { note: ch ? noteNames[ch.note] || '' : '', hz, db, instrument };
  }

  function drawVoices(rate, channels) {
    // As tall as the voices: a smaller canvas is less to paint and composite.
    const width = voicesCanvas.clientWidth, height = Math.max(1, voices.length) * VOICE_HEIGHT;
    if (voicesCanvas.style.height !== height + 'px') voicesCanvas.style.height = height + 'px';
    const paint = fit(voicesCanvas, width, height);
    paint.fillStyle = '#0c0c0c';
    paint.fillRect(0, 0, width, height);
    paint.font = FONT;
    paint.textBaseline = 'middle';
    const scopeWidth = Math.min(160, Math.max(60, width * 0.3));
    const scopeX = width - scopeWidth;
    const frames = module._web_scope_frames();
    if (!voices.length) {
      paint.fillStyle = '#666';
      paint.fillText('no voice running', 4, 12);
    }
    voices.forEach((v, i) => {
      const y = i * VOICE_HEIGHT;
      if (y + VOICE_HEIGHT > height + VOICE_HEIGHT / 2) return;
      const line = voiceLine(v, rate, channels);
      paint.fillStyle = '#888';
      paint.fillText(String(v.number).padStart(2, ' '), 2, y + 9);
      paint.fillStyle = '#fff';
      paint.fillText(line.note.padEnd(4) + (line.hz >= 10000 ? Math.round(line.hz) : line.hz.toFixed(0)).toString().padStart(6) + ' Hz', 26, y + 9);
      paint.fillStyle = '#aaa';
      const dbText = Number.isFinite(line.db) ? line.db.toFixed(1).padStart(6) + ' dB' : '  -inf dB';
      paint.fillText(dbText, 26, y + 23);
      // Pan: 0 (left) to 15 (right) as a marker on a short line.
      const panX = 26 + paint.measureText('00000000000').width, panW = 48;
      paint.fillStyle = '#333';
      paint.fillRect(panX, y + 22, panW, 2);
      paint.fillStyle = '#f0c040';
      paint.fillRect(panX + (v.pan / 15) * (panW - 3), y + 18, 3, 10);
      paint.fillStyle = '#8cf';
      const nameX = panX + panW + 8;
      const room = scopeX - nameX - 6;
      if (room > 20) {
        let name = line.instrument;
        while (name && paint.measureText(name).width > room) name = name.slice(0, -1);
        paint.fillText(name, nameX, y + 16);
      }
      // The scope: the voice's own output for the next frames.
      paint.fillStyle = '#111';
      paint.fillRect(scopeX, y + 2, scopeWidth, VOICE_HEIGHT - 4);
      paint.strokeStyle = '#4c4';
      paint.beginPath();
      // Scaled to the voice's own peak: its level is the dB figure.
      const mid = y + VOICE_HEIGHT / 2, half = (VOICE_HEIGHT - 6) / 2;
      let peak = 1;
      for (let k = 0; k < frames; ++k) peak = Math.max(peak, Math.abs(v.scope[k]));
      for (let k = 0; k < frames; ++k) {
        const x = scopeX + (k / (frames - 1)) * scopeWidth;
        const yy = mid - (v.scope[k] / peak) * half;
        if (k === 0) paint.moveTo(x, yy); else paint.lineTo(x, yy);
      }
      paint.stroke();
    });
  }

  function readVoices(tick) {
    const count = module._web_song_voices(tick);
    if (count < 0) return null;
    const fields = module.HEAP32.subarray(module._web_voice_fields() >> 2, (module._web_voice_fields() >> 2) + count * VOICE_FIELDS);
    const frames = module._web_scope_frames();
    const scopes = module.HEAP8.slice(module._web_voice_scopes(), module._web_voice_scopes() + count * frames);
    const list = [];
    for (let i = 0; i < count; ++i) {
      const f = fields.subarray(i * VOICE_FIELDS, (i + 1) * VOICE_FIELDS);
      list.push({ number: f[0], frequency: f[1], volume12: f[2], pan: f[3], address: f[4], sample: f[5],
                  scope: scopes.subarray(i * frames, (i + 1) * frames) });
    }
    return list;
  }

  // Shows a point (a tick as heard); redraws only what changed.
  function show(point, rate, force = false) {
    if (!song || !point) return;
    if (force || point.order !== shown.order || point.row !== shown.row) drawPattern(point.order, point.row);
    const position = `order ${point.order} · pattern ${song.orders[point.order] ?? 0} · row ${point.row}`;
    if ($('song-position').textContent !== position) $('song-position').textContent = position;
    if (force || point.tick !== shown.tick) {
      const read = readVoices(point.tick);
      if (read) voices = read;
      drawVoices(rate, point.channels);
      const now = new Set(point.channels.filter((c) => c.voiceOn && c.volume > 0 && c.instrument).map((c) => c.instrument));
      for (const i of new Set([...now, ...sounding])) {
        if (instrumentItems.has(i)) instrumentItems.get(i).classList.toggle('sounding', now.has(i));
      }
      sounding = now;
    }
    shown = { tick: point.tick, order: point.order, row: point.row, clock: point.clock };
  }

  // The channels of slice point i, from the module's getters.
  function channelsOf(i) {
    const n = module._web_slice_point_channels(i);
    const at = module._web_slice_point_channel_fields(i) >> 2;
    const f = module.HEAP32.subarray(at, at + n * CHANNEL_FIELDS);
    const list = [];
    for (let c = 0; c < n; ++c) {
      const o = c * CHANNEL_FIELDS;
      list.push({ note: f[o], instrument: f[o + 1], volume: f[o + 2], panning: f[o + 3], frequency: f[o + 4], voiceOn: f[o + 5] === 1 });
    }
    return list;
  }

  return {
    load, about, show, channelsOf,
    state: () => ({ shown: { ...shown }, voices: voices.map((v) => ({ number: v.number, frequency: v.frequency, volume12: v.volume12,
      pan: v.pan, sample: v.sample, instrument: v.sample >= 0 ? song.samples[v.sample].instrument : 0, scopePeak: Math.max(...v.scope.map(Math.abs)) })), song: song && { title: song.title,
      instruments: song.instruments, channels: song.channels } }),
  };
}
