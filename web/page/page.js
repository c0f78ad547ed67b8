// The page: the PC (WebAssembly) run in slices, paced by the audio
// worklet's count of frames played; the screen shown is the one the PC
// had at the sound now playing. Seeking replays the PC from power-on.
'use strict';

(async function () {
  const PIT_HZ = 315000000 / 264;
  // Sound produced ahead of the speaker: topped up to the high mark when
  // it falls below the low one, so each slice is long and slices are few.
  const QUEUE_LOW_SECONDS = 0.2, QUEUE_HIGH_SECONDS = 0.4;
  const MIN_SLICE_FRAMES = 1024;
  const POSTER_LEAD_SECONDS = 0.05; // produced past picture 0 before the first play
  const WIDTH = 320, HEIGHT = 200;

  const $ = (id) => document.getElementById(id);
  const canvas = $('screen');
  const paint = canvas.getContext('2d');
  const image = paint.createImageData(WIDTH, HEIGHT);
  image.data.fill(255);
  const notice = $('notice'), start = $('start'), play = $('play'), time = $('time');
  const progress = $('progress'), played = $('played'), message = $('message');

  const module = await createSlideshowModule();
  // The show, or a dropped song (its card rate).
  const showMode = { song: false };
  let recordFromStart = false;

  // The run: the PC program running, suspended between slices.
  let run = null;
  let streamNumber = 0;
  // The sound and screens of the current run, as produced.
  let stream = null;
  // Web Audio, made on the first play.
  let audio = null;
  let paused = true;
  let ended = false;
  let everPlayed = false;
  const stats = { pcMs: 0, pcClock: 0, resumes: 0, starvedFrames: 0 };

  function newStream(seekClock) {
    streamNumber += 1;
    stream = {
      number: streamNumber,
      seekClock,
      spans: [],         // {start, frames, voices, endClock}
      frames: 0,         // frames produced
      played: 0,         // frames played, as last reported
      playedAt: 0,       // performance.now() of that report
      screens: [],       // {clock, rgb}, oldest first; the first one is on the canvas
      pending: [],       // blocks made before the worklet existed
      firstFrame: 0,     // card frame number of frame 0 of the stream
      landed: false,
      finished: false,
      endClock: null,
      points: [],        // a song's ticks: {clock, order, row, levels}
      rate: 0,           // a song's card rate, from its first sound
    };
    if (audio) audio.node.port.postMessage({ type: 'stream', stream: stream.number });
  }

  // ---- the PC in slices -------------------------------------------------

  module.onSlice = (resume) => {
    // Called while the run's stack is being put aside: read it afterwards.
    if (!run) return;
    run.resume = resume;
    queueMicrotask(sliceReady);
  };

  // The show from power-on (landing at seekClock), or the loaded song.
  function startRun(seekClock, goalFrames) {
    newStream(seekClock);
    run = { resume: null, ended: false };
    const thisRun = run;
    const t0 = performance.now();
    const entry = showMode.song ? module.ccall('web_song_run', 'number', ['number'], [goalFrames], { async: true })
      : module.ccall('web_show_run', 'number', ['number', 'number'], [seekClock, goalFrames], { async: true });
    run.done = entry.then((code) => { thisRun.ended = true; if (run === thisRun) runEnded(code); });
    stats.pcMs += performance.now() - t0;
  }

  function resumeRun(goalFrames) {
    const resume = run.resume;
    run.resume = null;
    module._web_set_goal(goalFrames);
    const t0 = performance.now();
    stats.resumes += 1;
    resume();
    stats.pcMs += performance.now() - t0;
  }

  // Ends the current run (it is suspended or already over).
  async function abandonRun() {
    if (!run) return;
    const old = run;
    run = null;
    if (!old.ended && old.resume) {
      module._web_abandon();
      const resume = old.resume;
      old.resume = null;
      resume();
    }
    await old.done;
  }

  function takeSlice() {
    const s = stream;
    const frames = module._web_slice_audio_frames();
    if (frames > 0) {
      const at = module._web_slice_audio() >> 1;
      const samples = module.HEAP16.slice(at, at + 2 * frames);
      let start = s.frames;
      for (let i = 0, n = module._web_slice_span_count(); i < n; ++i) {
        const span = { start, frames: module._web_slice_span_frames(i), voices: module._web_slice_span_voices(i),
                       endClock: module._web_slice_span_end_clock(i) };
        s.spans.push(span);
        start += span.frames;
      }
      s.frames += frames;
      if (audio) audio.node.port.postMessage({ type: 'block', stream: s.number, samples }, [samples.buffer]);
      else s.pending.push(samples);
    }
    for (let i = 0, n = module._web_slice_screen_count(); i < n; ++i) {
      const at = module._web_slice_screen_rgb(i);
      s.screens.push({ clock: module._web_slice_screen_clock(i), rgb: module.HEAPU8.slice(at, at + WIDTH * HEIGHT * 3) });
    }
    if (!s.landed && module._web_landed()) {
      s.landed = true;
      s.firstFrame = module._web_first_frame();
    }
    for (let i = 0, n = module._web_slice_point_count(); i < n; ++i) {
      const levels = [];
      for (let c = 0, channels = module._web_slice_point_channels(i); c < channels; ++c) levels.push(module._web_slice_point_level(i, c));
      s.points.push({ clock: module._web_slice_point_clock(i), order: module._web_slice_point_order(i),
                      row: module._web_slice_point_row(i), levels });
    }
    if (showMode.song && !s.rate && s.spans.length) {
      s.rate = 617400 / s.spans[0].voices;
      songRateKnown(s.rate);
    }
    stats.pcClock = module._web_slice_clock();
    module._web_take_slice();
    refresh(false);
  }

  function sliceReady() {
    if (!run || !run.resume) return;
    takeSlice();
    pump();
  }

  function runEnded(code) {
    takeSlice();
    stream.finished = true;
    stream.endClock = module._web_slice_clock();
    if (module._web_fault()) showMessage('The PC stopped on a fault in the program.');
    if (showMode.song && code !== 0) showMessage(songName + ': ' + module.UTF8ToString(module._web_message()));
    pump();
  }

  // Frames produced but not yet played.
  function queuedFrames() {
    return stream.frames - stream.played;
  }

  function outputRate() {
    return audio ? audio.context.sampleRate : 44100;
  }

  // Resumes the run when the sound queued runs short, or at once while a
  // seek replays (after a turn of the event loop, so the page stays live).
  let replayTimer = null;
  function pump() {
    if (!run || !run.resume) return;
    if (!stream.landed) {
      if (replayTimer === null) {
        replayTimer = setTimeout(() => {
          replayTimer = null;
          if (run && run.resume && !stream.landed) resumeRun(MIN_SLICE_FRAMES); else pump();
        }, 0);
      }
      return;
    }
    const target = Math.round(QUEUE_HIGH_SECONDS * outputRate());
    if (!everPlayed) {
      // Before the first play: only far enough to have picture 0 up.
      const poster = (SHOW.pictures[0] + POSTER_LEAD_SECONDS) * PIT_HZ;
      if (stats.pcClock < poster && !showMode.song) resumeRun(MIN_SLICE_FRAMES);
      else if (showMode.song && queuedFrames() < target) resumeRun(target);
      return;
    }
    if (paused) return;
    const queued = queuedFrames();
    if (queued < QUEUE_LOW_SECONDS * outputRate()) resumeRun(Math.max(MIN_SLICE_FRAMES, target - queued));
  }

  // ---- time ---------------------------------------------------------------

  // The PC's clock at frame i of the stream.
  function clockAtFrame(i) {
    const spans = stream.spans;
    if (!spans.length) return stream.seekClock;
    let lo = 0, hi = spans.length - 1;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (spans[mid].start + spans[mid].frames <= i) lo = mid + 1; else hi = mid;
    }
    const span = spans[lo];
    const fromEnd = span.start + span.frames - 1 - i;
    return Math.max(stream.seekClock, span.endClock - module._web_frames_to_clocks(fromEnd, span.voices));
  }

  // The clock of the sound now at the speaker.
  function playingClock() {
    let frames = stream.played;
    if (!paused && audio && stream.played > 0) {
      // Between the worklet's reports, at most one report's worth ahead.
      frames += Math.min(0.03, (performance.now() - stream.playedAt) / 1000) * outputRate();
    }
    frames = Math.min(frames, stream.frames);
    if (frames <= 0) return stream.seekClock;
    return clockAtFrame(Math.floor(frames) - 1);
  }

  function formatTime(seconds) {
    const s = Math.max(0, Math.floor(seconds + 1e-6));
    return Math.floor(s / 60) + ':' + String(s % 60).padStart(2, '0');
  }

  // ---- audio --------------------------------------------------------------

  async function openAudio(rate) {
    const context = new AudioContext({ sampleRate: rate, latencyHint: 'interactive' });
    await context.audioWorklet.addModule(WORKLET_URL);
    const node = new AudioWorkletNode(context, 'pc-audio', { numberOfInputs: 0, outputChannelCount: [2] });
    const gain = context.createGain();
    gain.gain.value = Number($('volume').value);
    node.connect(gain).connect(context.destination);
    node.port.onmessage = (e) => workletMessage(e.data);
    audio = { context, node, gain, recording: null };
    node.port.postMessage({ type: 'stream', stream: stream.number });
    if (recordFromStart) node.port.postMessage({ type: 'record', on: true });
    for (const samples of stream.pending) {
      node.port.postMessage({ type: 'block', stream: stream.number, samples }, [samples.buffer]);
    }
    stream.pending = [];
  }

  let starvedSeen = 0;
  function workletMessage(m) {
    if (m.type === 'played') {
      if (m.stream === stream.number) {
        stream.played = m.played;
        stream.playedAt = performance.now();
      }
      // Silence for want of sound while the PC is running and playing.
      if (stream.landed && !stream.finished && m.played > 0 && !paused) stats.starvedFrames += m.starved - starvedSeen;
      starvedSeen = m.starved;
      pump();
    } else if (m.type === 'recording' && audio.recording) {
      audio.recording(m);
      audio.recording = null;
    }
  }

  // ---- controls -------------------------------------------------------------

  async function startPlaying() {
    if (!audio) await openAudio(showMode.song ? stream.rate || SHOW.rate : SHOW.rate);
    everPlayed = true;
    ended = false;
    paused = false;
    await audio.context.resume();
    start.hidden = true;
    notice.textContent = '';
    setPlayIcon(false);
    pump();
  }

  function pause() {
    paused = true;
    if (audio) audio.context.suspend();
    setPlayIcon(true);
    refresh();
  }

  async function togglePlay() {
    if (ended) return playAgain();
    if (paused) await startPlaying(); else pause();
  }

  // One seek at a time; of those asked for meanwhile, the last one.
  let seekTarget = null, seeking = false;
  async function seek(seconds) {
    seekTarget = seconds;
    if (seeking) return;
    seeking = true;
    while (seekTarget !== null) {
      const target = seekTarget;
      seekTarget = null;
      await seekOnce(target);
    }
    seeking = false;
  }

  async function seekOnce(seconds) {
    if (showMode.song) return;
    const clock = Math.round(Math.max(0, Math.min(seconds, SHOW.duration)) * PIT_HZ);
    ended = false;
    $('overlay').classList.remove('ended');
    if (everPlayed) { start.hidden = true; notice.textContent = ''; }
    await abandonRun();
    startRun(clock, MIN_SLICE_FRAMES);
  }

  async function playAgain() {
    if (showMode.song) {
      await abandonRun();
      startRun(0, MIN_SLICE_FRAMES);
    } else {
      await seek(0);
    }
    await startPlaying();
  }

  // ---- a dropped song -------------------------------------------------------

  let songName = '';
  async function loadSong(file) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    const name = new TextEncoder().encode(file.name + '\0');
    // Straight calls, not ccall: while a run is put aside ccall would wait for it.
    const at = module._malloc(bytes.length + name.length);
    module.HEAPU8.set(bytes, at);
    module.HEAPU8.set(name, at + bytes.length);
    const ok = module._web_song_load(at, bytes.length, at + bytes.length);
    module._free(at);
    if (!ok) { showMessage(module.UTF8ToString(module._web_message())); return; }
    showMessage('');
    await abandonRun();
    songName = file.name;
    showMode.song = true;
    enterMode();
    startRun(0, MIN_SLICE_FRAMES);
  }

  // The song's card rate decides the audio context's.
  async function songRateKnown(rate) {
    if (audio && audio.context.sampleRate !== rate) {
      const old = audio;
      audio = null;
      old.context.close();
    }
    if (everPlayed) await startPlaying();
  }

  async function backToShow() {
    await abandonRun();
    showMode.song = false;
    if (audio && audio.context.sampleRate !== SHOW.rate) {
      const old = audio;
      audio = null;
      old.context.close();
    }
    enterMode();
    startRun(0, MIN_SLICE_FRAMES);
    if (everPlayed) await startPlaying();
  }

  // The panel, the marks and the canvas for the mode now in force.
  function enterMode() {
    ended = false;
    $('overlay').classList.remove('ended');
    notice.textContent = '';
    start.textContent = '▶ Play';
    start.hidden = everPlayed;
    $('song').hidden = !showMode.song;
    $('marks').hidden = showMode.song;
    progress.classList.toggle('disabled', showMode.song);
    drawnScreen = null;
    if (showMode.song) {
      $('song-title').textContent = songName;
      $('meters').replaceChildren();
      paint.fillStyle = '#000';
      paint.fillRect(0, 0, WIDTH, HEIGHT);
    }
  }

  function showSongPoint() {
    const points = stream.points;
    if (!points.length) return;
    const now = playingClock();
    let shown = 0;
    while (shown + 1 < points.length && points[shown + 1].clock <= now) ++shown;
    points.splice(0, shown);
    const p = points[0];
    setControl('position', `order ${p.order} · row ${p.row}`, (v) => { $('song-position').textContent = v; });
    const meters = $('meters');
    while (meters.children.length < p.levels.length) {
      const meter = document.createElement('div');
      meter.className = 'meter';
      meter.appendChild(document.createElement('div'));
      meters.appendChild(meter);
    }
    p.levels.forEach((level, c) => {
      setControl('level' + c, Math.round(level / 128 * 100) + '%', (v) => { meters.children[c].firstChild.style.height = v; });
    });
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else document.documentElement.requestFullscreen().catch(() => {});
  }

  const PLAY_PATH = 'M7 4l13 8-13 8z', PAUSE_PATH = 'M6 4h4v16H6zM14 4h4v16h-4z';
  function setPlayIcon(showPlay) {
    $('play-icon').setAttribute('d', showPlay ? PLAY_PATH : PAUSE_PATH);
    play.setAttribute('aria-label', showPlay ? 'Play' : 'Pause');
  }

  function showMessage(text) {
    message.textContent = text;
  }

  start.addEventListener('click', () => (ended ? playAgain() : startPlaying()));
  play.addEventListener('click', togglePlay);
  $('fullscreen').addEventListener('click', toggleFullscreen);
  $('volume').addEventListener('input', (e) => { if (audio) audio.gain.gain.value = Number(e.target.value); });
  document.addEventListener('keydown', (e) => {
    if (e.target instanceof HTMLInputElement && e.target.type !== 'range') return;
    if (e.code === 'Space') { e.preventDefault(); togglePlay(); }
    else if (e.code === 'KeyF') { e.preventDefault(); toggleFullscreen(); }
  });

  function seekFromPointer(e) {
    const box = progress.getBoundingClientRect();
    seek((e.clientX - box.left) / box.width * SHOW.duration);
  }
  progress.addEventListener('pointerdown', seekFromPointer);
  $('back').addEventListener('click', backToShow);

  document.addEventListener('dragover', (e) => { e.preventDefault(); document.body.classList.add('dragging'); });
  document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    document.body.classList.remove('dragging');
    const file = e.dataTransfer && e.dataTransfer.files[0];
    if (file) loadSong(file).catch((err) => showMessage(String(err)));
  });

  // ---- drawing --------------------------------------------------------------

  function drawScreen(rgb) {
    const d = image.data;
    for (let p = 0, q = 0; p < rgb.length; p += 3, q += 4) {
      d[q] = rgb[p]; d[q + 1] = rgb[p + 1]; d[q + 2] = rgb[p + 2];
    }
    paint.putImageData(image, 0, 0);
  }

  // The canvas and the controls are brought up to date four times a
  // second and by a timer aimed at the next screen change; no animation
  // frame loop, so a page that plays leaves the browser idle in between.
  let drawnScreen = null;
  let screenTimer = null;
  function refresh(controls = true) {
    if (!stream) return;
    const screens = stream.screens;
    let shown = screens.length - 1;  // the poster: the newest screen so far
    if (everPlayed) {
      const now = playingClock();
      shown = 0;
      while (shown + 1 < screens.length && screens[shown + 1].clock <= now) ++shown;
      screens.splice(0, shown);
      shown = 0;
    }
    if (shown >= 0 && shown < screens.length && screens[shown] !== drawnScreen) {
      drawnScreen = screens[shown];
      drawScreen(drawnScreen.rgb);
    }
    if (controls) updateControls();
    if (showMode.song) showSongPoint();
    if (screenTimer !== null) clearTimeout(screenTimer);
    screenTimer = null;
    if (everPlayed && !paused && screens.length > 1) {
      const ms = (screens[1].clock - playingClock()) / PIT_HZ * 1000;
      screenTimer = setTimeout(() => { screenTimer = null; refresh(); }, Math.max(4, ms));
    }
  }

  // The controls change only when what they show changes: a page that
  // rewrote them every animation frame would keep the browser busy.
  const shownControls = {};
  function setControl(key, value, apply) {
    if (shownControls[key] !== value) { shownControls[key] = value; apply(value); }
  }

  function updateControls() {
    const seconds = playingClock() / PIT_HZ;
    const total = showMode.song ? seconds : SHOW.duration;
    const shownTime = showMode.song ? formatTime(seconds) : formatTime(seconds) + ' / ' + formatTime(total);
    setControl('time', shownTime, (v) => { time.textContent = v; });
    const share = total > 0 && !showMode.song ? Math.min(100, seconds / total * 100) : 0;
    setControl('played', share.toFixed(1) + '%', (v) => { played.style.width = v; });
    const done = stream.finished && stream.played >= stream.frames && everPlayed;
    if (done && !ended) {
      ended = true;
      paused = true;
      setPlayIcon(true);
      notice.textContent = showMode.song ? 'The song has ended.' : 'The show has ended.';
      start.textContent = '↻ Play again';
      start.hidden = false;
      $('overlay').classList.add('ended');
    }
    const seekingNow = !stream.landed && everPlayed && !ended;
    if (seekingNow && notice.textContent !== 'Seeking…') notice.textContent = 'Seeking…';
    else if (!seekingNow && notice.textContent === 'Seeking…') notice.textContent = '';
  }

  // ---- start-up -------------------------------------------------------------

  for (const seconds of SHOW.pictures) {
    const mark = document.createElement('div');
    mark.className = 'mark';
    mark.style.left = (seconds / SHOW.duration * 100) + '%';
    $('marks').appendChild(mark);
  }
  time.textContent = '0:00 / ' + formatTime(SHOW.duration);
  startRun(0, MIN_SLICE_FRAMES);
  setInterval(refresh, 250);
  notice.textContent = '';
  start.hidden = false;
  play.disabled = false;

  // What the browser tests look at and do.
  window.slideshowTest = {
    state: () => ({
      everPlayed, paused, ended, landed: stream.landed, finished: stream.finished,
      seekClock: stream.seekClock, firstFrame: stream.firstFrame, clock: playingClock(),
      produced: stream.frames, played: stream.played, rate: outputRate(), stats: { ...stats },
      message: message.textContent, notice: notice.textContent,
    }),
    // The canvas's own pixels, RGB, base64.
    canvasRgb: () => {
      const d = paint.getImageData(0, 0, WIDTH, HEIGHT).data;
      const rgb = new Uint8Array(WIDTH * HEIGHT * 3);
      for (let p = 0, q = 0; q < d.length; p += 3, q += 4) { rgb[p] = d[q]; rgb[p + 1] = d[q + 1]; rgb[p + 2] = d[q + 2]; }
      let text = '';
      for (let i = 0; i < rgb.length; i += 0x8000) text += String.fromCharCode.apply(null, rgb.subarray(i, i + 0x8000));
      return btoa(text);
    },
    // Keeps what the worklet takes in from now on, and each new stream
    // (a seek, a song) from its first block: call it before play or seek.
    record: () => { if (audio) audio.node.port.postMessage({ type: 'record', on: true }); else recordFromStart = true; },
    takeRecording: () => new Promise((resolve) => {
      audio.recording = (m) => {
        const bytes = new Uint8Array(m.samples.buffer);
        let text = '';
        for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
        resolve({ stream: m.stream, current: stream.number, firstFrame: stream.firstFrame, base64: btoa(text) });
      };
      audio.node.port.postMessage({ type: 'take' });
    }),
    seek,
    song: () => ({ mode: showMode.song, name: songName, position: $('song-position').textContent,
                   meters: [...$('meters').children].map((m) => m.firstChild.style.height) }),
  };
})();
