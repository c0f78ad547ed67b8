// The page: the PC (WebAssembly) run in slices, paced by the audio
// worklet's count of frames played; the screen shown is the one the PC
// had at the sound now playing. Seeking replays the PC from power-on, a
// song's from its start.
'use strict';

(async function () {
  const PIT_HZ = 315000000 / 264;
  // Sound produced ahead of the speaker: topped up to the high mark when
  // it falls below the low one, so each slice is long and slices are few.
  const QUEUE_LOW_SECONDS = 0.2, QUEUE_HIGH_SECONDS = 0.4;
  const MIN_SLICE_FRAMES = 1024;
  const POSTER_LEAD_SECONDS = 0.05; // produced past picture 0 before the first play
  const WIDTH = 320, HEIGHT = 200;
  const SEEK_STEP_SECONDS = 5;      // an arrow key's seek
  // The song view looks at the tick heard this often: drawing it costs the
  // page more than running the PC, so it keeps to about seven times a second.
  const SONG_VIEW_FRAME_MS = 150;

  const $ = (id) => document.getElementById(id);
  const canvas = $('screen');
  const paint = canvas.getContext('2d');
  const image = paint.createImageData(WIDTH, HEIGHT);
  image.data.fill(255);
  const notice = $('notice'), start = $('start'), play = $('play'), time = $('time');
  const progress = $('progress'), played = $('played'), message = $('message');

  const module = await createSlideshowModule();
  const songView = createSongView(module, $);
  // The show, or a dropped song (its card rate).
  const showMode = { song: false };
  // The song's length in PIT clocks, once a run has measured it.
  let songLength = null;
  // Where the show stood when a song took over, to go back there.
  let showReturnClock = 0;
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

  function newStream(seekClock, measure) {
    streamNumber += 1;
    stream = {
      number: streamNumber,
      seekClock,
      measure,           // a song's run that only measures its length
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
      points: [],        // a song's ticks: {clock, tick, order, row, channels}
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

  // The show from power-on (landing at seekClock), or the loaded song
  // from its start (landing at seekClock, or only measured).
  function startRun(seekClock, goalFrames, measure = false) {
    newStream(seekClock, measure);
    run = { resume: null, ended: false };
    const thisRun = run;
    const t0 = performance.now();
    const entry = showMode.song
      ? module.ccall('web_song_run', 'number', ['number', 'number'], [measure ? -1 : seekClock, goalFrames], { async: true })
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
      s.points.push({ clock: module._web_slice_point_clock(i), tick: module._web_slice_point_tick(i),
                      order: module._web_slice_point_order(i), row: module._web_slice_point_row(i),
                      channels: songView.channelsOf(i) });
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
    if (stream.measure) { songMeasured(code); return; }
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
    followSong();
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

  // The length of what plays: the show, or the song once measured (null before).
  function duration() {
    if (!showMode.song) return SHOW.duration;
    return songLength === null ? null : songLength / PIT_HZ;
  }

  // Where the sound heard stands, in seconds.
  function positionSeconds() {
    return playingClock() / PIT_HZ;
  }

  async function seekOnce(seconds) {
    const total = duration();
    if (total === null) return;
    const clock = Math.round(Math.max(0, Math.min(seconds, total)) * PIT_HZ);
    ended = false;
    $('overlay').classList.remove('ended');
    if (everPlayed) { start.hidden = true; notice.textContent = ''; }
    await abandonRun();
    startRun(clock, MIN_SLICE_FRAMES);
    updateControls();  // the slider at its new place at once
  }

  async function playAgain() {
    await seek(0);
    await startPlaying();
  }

  // Seeks by a step from where the sound is (or from the seek under way).
  function seekBy(seconds) {
    const from = seekTarget !== null ? seekTarget : positionSeconds();
    seek(from + seconds);
  }

  // ---- a song, dropped or opened ---------------------------------------------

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
    if (!showMode.song && stream) showReturnClock = stream.landed ? playingClock() : stream.seekClock;
    await abandonRun();
    songName = file.name;
    showMode.song = true;
    songLength = null;
    enterMode();
    songView.load(songName);
    songView.about(null, formatTime);
    // Played through once, fast, for its length; then played.
    startRun(0, MIN_SLICE_FRAMES, true);
  }

  function songMeasured(code) {
    if (code !== 0) {
      showMessage(songName + ': ' + module.UTF8ToString(module._web_message()));
      return;
    }
    songLength = module._web_song_length();
    songView.about(songLength / PIT_HZ, formatTime);
    startRun(0, MIN_SLICE_FRAMES);
    if (everPlayed) startPlaying();
  }

  // The song's card rate decides the audio context's.
  async function songRateKnown(rate) {
    if (audio && audio.context.sampleRate !== rate) {
      const old = audio;
      audio = null;
      old.context.close();
    }
    if (everPlayed && !paused) await startPlaying();
  }

  // The show again, from where it was when the song took over.
  async function backToShow() {
    await abandonRun();
    showMode.song = false;
    if (audio && audio.context.sampleRate !== SHOW.rate) {
      const old = audio;
      audio = null;
      old.context.close();
    }
    enterMode();
    startRun(showReturnClock, MIN_SLICE_FRAMES);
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
    $('show').hidden = showMode.song;
    $('marks').hidden = showMode.song;
    $('song-position').textContent = '';
    drawnScreen = null;
  }

  // The song view at the tick heard now.
  function showSongPoint(force = false) {
    const points = stream.points;
    if (!points.length) return;
    const now = playingClock();
    let shown = 0;
    while (shown + 1 < points.length && points[shown + 1].clock <= now) ++shown;
    points.splice(0, shown);
    songView.show(points[0], stream.rate || SHOW.rate, force);
  }

  // While a song plays, the view and the controls follow it on one timer,
  // not animation frames, so the browser idles in between.
  let songTimer = null;
  function followSong() {
    if (songTimer !== null || !showMode.song || paused || ended) return;
    songTimer = setTimeout(() => {
      songTimer = null;
      if (!showMode.song || paused || ended) return;
      updateControls();
      showSongPoint();
      followSong();
    }, SONG_VIEW_FRAME_MS);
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
  $('open').addEventListener('click', () => $('file').click());
  $('file').addEventListener('change', (e) => {
    const file = e.target.files && e.target.files[0];
    e.target.value = '';
    if (file) loadSong(file).catch((err) => showMessage(String(err)));
  });

  // The keys work wherever focus is (before the focused control sees
  // them), except the arrows on the volume slider, which set the volume.
  const KEYS = {
    Space: () => togglePlay(),
    KeyF: () => toggleFullscreen(),
    ArrowLeft: () => seekBy(-SEEK_STEP_SECONDS),
    ArrowRight: () => seekBy(SEEK_STEP_SECONDS),
    Home: () => seek(0),
    End: () => { const total = duration(); if (total !== null) seek(total); },
  };
  function keyAction(e) {
    if (e.ctrlKey || e.altKey || e.metaKey || !KEYS[e.code]) return null;
    const onVolume = e.target === $('volume');
    if (onVolume && e.code !== 'Space' && e.code !== 'KeyF') return null;
    return KEYS[e.code];
  }
  document.addEventListener('keydown', (e) => {
    const action = keyAction(e);
    if (!action) return;
    e.preventDefault();
    e.stopPropagation();
    if (!e.repeat || e.code.startsWith('Arrow')) action();
  }, true);
  // A focused button would take Space's key-up as a click too.
  document.addEventListener('keyup', (e) => { if (keyAction(e)) { e.preventDefault(); e.stopPropagation(); } }, true);

  function seekFromPointer(e) {
    const total = duration();
    if (total === null) return;
    const box = progress.getBoundingClientRect();
    seek(Math.max(0, Math.min(1, (e.clientX - box.left) / box.width)) * total);
  }
  // A press seeks there; dragging on seeks as the pointer moves (the seeks
  // asked for while one replays come down to the last).
  let dragPointer = null;
  progress.addEventListener('pointerdown', (e) => {
    dragPointer = e.pointerId;
    progress.setPointerCapture(e.pointerId);
    seekFromPointer(e);
  });
  progress.addEventListener('pointermove', (e) => { if (e.pointerId === dragPointer) seekFromPointer(e); });
  for (const type of ['pointerup', 'pointercancel']) progress.addEventListener(type, () => { dragPointer = null; });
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
    // While a song plays its timer paints everything at once: each change
    // on its own would cost the browser a frame of its own.
    const songFollowed = showMode.song && everPlayed && !paused && !ended;
    if (controls && !songFollowed) updateControls();
    if (showMode.song && !songFollowed) showSongPoint();
    followSong();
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
    const seconds = positionSeconds();
    const total = duration();
    const shownTime = formatTime(seconds) + ' / ' + (total === null ? '…' : formatTime(total));
    setControl('time', shownTime, (v) => { time.textContent = v; });
    const share = total ? Math.min(100, seconds / total * 100) : 0;
    setControl('played', share.toFixed(1) + '%', (v) => { played.style.width = v; });
    // The slider as assistive technology reads it: whole seconds.
    setControl('valuemax', String(Math.round(total || 0)), (v) => progress.setAttribute('aria-valuemax', v));
    setControl('valuenow', String(Math.min(Math.round(seconds), Math.round(total || 0))), (v) => progress.setAttribute('aria-valuenow', v));
    setControl('valuetext', formatTime(seconds) + (total === null ? '' : ' of ' + formatTime(total)),
      (v) => progress.setAttribute('aria-valuetext', v));
    const done = stream.finished && stream.played >= stream.frames && everPlayed;
    if (done && !ended) {
      ended = true;
      paused = true;
      setPlayIcon(true);
      notice.textContent = showMode.song ? 'The song has ended.' : 'The show has ended.';
      if (showMode.song) $('song-position').textContent = 'The song has ended.';
      start.textContent = '↻ Play again';
      start.hidden = false;
      $('overlay').classList.add('ended');
    }
    const busy = stream.measure ? 'Measuring the song…' : 'Seeking…';
    const seekingNow = (!stream.landed && everPlayed && !ended) || stream.measure;
    if (seekingNow && notice.textContent !== busy) notice.textContent = busy;
    else if (!seekingNow && /…$/.test(notice.textContent) && notice.textContent !== 'Loading the PC…') notice.textContent = '';
    if (showMode.song && seekingNow) $('song-position').textContent = busy;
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
    // The song view brought to the sound heard now, then read.
    song: () => (showMode.song && stream && showSongPoint(), { mode: showMode.song, name: songName, position: $('song-position').textContent, length: songLength,
                   title: $('song-title').textContent, ...songView.state() }),
  };
})();
