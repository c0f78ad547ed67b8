// The card's output on the audio thread: 16-bit stereo blocks from the
// page, played in order, with the count of frames played sent back, which
// is the clock that paces the PC. A test can have the played samples sent
// back exactly as they came in.
'use strict';

const REPORT_QUANTA = 8;  // a report every 1024 frames (about 23 ms)

class PcAudio extends AudioWorkletProcessor {
  constructor() {
    super();
    this.queue = [];         // Int16Array blocks, interleaved left/right
    this.offset = 0;         // samples of queue[0] already played
    this.stream = 0;         // the page's stream number; blocks of others are dropped
    this.played = 0;         // frames of this stream played
    this.starved = 0;        // frames of silence for want of a block
    this.quanta = 0;
    this.recording = false;
    this.recorded = [];
    this.port.onmessage = (e) => this.receive(e.data);
  }

  receive(m) {
    if (m.type === 'block') {
      if (m.stream === this.stream) this.queue.push(m.samples);
    } else if (m.type === 'stream') {
      this.stream = m.stream;
      this.queue = [];
      this.offset = 0;
      this.played = 0;
      this.recorded = [];
      this.report();
    } else if (m.type === 'record') {
      this.recording = m.on;
      this.recorded = [];
    } else if (m.type === 'take') {
      let length = 0;
      for (const r of this.recorded) length += r.length;
      const all = new Int16Array(length);
      let at = 0;
      for (const r of this.recorded) { all.set(r, at); at += r.length; }
      this.recorded = [];
      this.port.postMessage({ type: 'recording', stream: this.stream, samples: all }, [all.buffer]);
    }
  }

  report() {
    this.port.postMessage({ type: 'played', stream: this.stream, played: this.played, starved: this.starved });
  }

  process(inputs, outputs) {
    const left = outputs[0][0];
    const right = outputs[0][1] || left;
    const frames = left.length;
    let i = 0;
    while (i < frames && this.queue.length) {
      const block = this.queue[0];
      const take = Math.min(frames - i, (block.length - this.offset) >> 1);
      let s = this.offset;
      for (let k = 0; k < take; ++k, ++i, s += 2) {
        left[i] = block[s] / 32768;
        right[i] = block[s + 1] / 32768;
      }
      if (this.recording) this.recorded.push(block.slice(this.offset, s));
      this.played += take;
      this.offset = s;
      if (this.offset >= block.length) { this.queue.shift(); this.offset = 0; }
    }
    if (i < frames) this.starved += frames - i;
    for (; i < frames; ++i) { left[i] = 0; right[i] = 0; }
    if (++this.quanta % REPORT_QUANTA === 0) this.report();
    return true;
  }
}

registerProcessor('pc-audio', PcAudio);
