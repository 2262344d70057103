// Song playback and the song clock. Web Audio gives a sample-exact clock; the media
// element is the fallback for files the decoder refuses (for instance WMA).
import { loadFile } from './host.js';
import { audibleContextTime, MediaClockSmoother } from './timing.js';

let sharedContext = null;

export function audioContext() {
  if (sharedContext) return sharedContext;
  const Ctor = typeof window !== 'undefined' && (window.AudioContext || window.webkitAudioContext);
  if (!Ctor) return null;
  try {
    sharedContext = new Ctor({ latencyHint: 'interactive' });
  } catch (_) {
    sharedContext = null;
  }
  return sharedContext;
}

// Browsers start the context suspended until a user gesture; call from input handlers.
export function unlockAudio() {
  const ctx = audioContext();
  if (ctx && ctx.state === 'suspended' && !ctx.pausedByGame) ctx.resume().catch(() => {});
}

function decode(ctx, data) {
  return new Promise((resolve, reject) => {
    // Older WebViews only know the callback form.
    const p = ctx.decodeAudioData(data, resolve, reject);
    if (p && typeof p.then === 'function') p.then(resolve, reject);
  });
}

class WebAudioSong {
  constructor(ctx, buffer) {
    this.mode = 'webaudio';
    this.ctx = ctx;
    this.buffer = buffer;
    this.duration = buffer.duration;
    this.source = null;
    this.startAt = 0;
    this.frozenMs = null;
  }

  start(leadInMs) {
    const ctx = this.ctx;
    ctx.pausedByGame = false;
    if (ctx.state === 'suspended') ctx.resume().catch(() => {});
    const src = ctx.createBufferSource();
    src.buffer = this.buffer;
    src.connect(ctx.destination);
    this.startAt = ctx.currentTime + leadInMs / 1000;
    src.start(this.startAt);
    this.source = src;
    this.frozenMs = null;
  }

  timeMs() {
    if (this.frozenMs !== null) return this.frozenMs;
    const ctx = this.ctx;
    const stamp = typeof ctx.getOutputTimestamp === 'function' ? ctx.getOutputTimestamp() : null;
    const t = audibleContextTime({
      currentTime: ctx.currentTime,
      outputLatency: ctx.outputLatency,
      baseLatency: ctx.baseLatency,
      stamp,
      perfNow: performance.now(),
    });
    return (t - this.startAt) * 1000;
  }

  // The raw position of the audio clock, before latency compensation.
  sourceMs() {
    return (this.ctx.currentTime - this.startAt) * 1000;
  }

  pause() {
    if (this.frozenMs !== null) return;
    this.frozenMs = this.timeMs();
    this.ctx.pausedByGame = true;
    this.ctx.suspend().catch(() => {});
  }

  resume() {
    if (this.frozenMs === null) return;
    this.ctx.pausedByGame = false;
    // The context clock stood still while suspended; the frozen value ends once it runs again.
    this.ctx.resume().then(() => { this.frozenMs = null; }, () => { this.frozenMs = null; });
  }

  stop() {
    if (this.source) {
      try { this.source.stop(); } catch (_) { /* never started */ }
      this.source.disconnect();
      this.source = null;
    }
    this.ctx.pausedByGame = false;
    if (this.ctx.state === 'suspended') this.ctx.resume().catch(() => {});
  }
}

class MediaSong {
  constructor(audio, latencySec) {
    this.mode = 'media';
    this.audio = audio;
    this.duration = Number.isFinite(audio.duration) ? audio.duration : 0;
    this.latency = latencySec;
    this.smoother = new MediaClockSmoother();
    this.leadEnd = 0;
    this.frozenMs = null;
    this.leadTimer = null;
    this.endedPerf = 0;
    audio.addEventListener('ended', () => { this.endedPerf = performance.now(); });
  }

  start(leadInMs) {
    this.audio.currentTime = 0;
    this.leadEnd = performance.now() + leadInMs;
    this.frozenMs = null;
    this.smoother.reset();
    this.scheduleStart();
  }

  scheduleStart() {
    clearTimeout(this.leadTimer);
    const wait = this.leadEnd - performance.now();
    if (wait > 0) this.leadTimer = setTimeout(() => this.scheduleStart(), wait);
    else this.audio.play().catch(() => {});
  }

  timeMs() {
    if (this.frozenMs !== null) return this.frozenMs;
    const now = performance.now();
    // After the end the clock keeps running so trailing notes still resolve.
    if (this.audio.ended) return (this.duration + (now - this.endedPerf) / 1000) * 1000;
    if (now < this.leadEnd || this.audio.paused) return Math.min(0, now - this.leadEnd);
    return (this.smoother.sample(this.audio.currentTime, now) - this.latency) * 1000;
  }

  sourceMs() {
    return this.audio.currentTime * 1000;
  }

  pause() {
    if (this.frozenMs !== null) return;
    this.frozenMs = this.timeMs();
    clearTimeout(this.leadTimer);
    this.audio.pause();
  }

  resume() {
    if (this.frozenMs === null) return;
    const at = this.frozenMs;
    this.frozenMs = null;
    this.smoother.reset();
    if (at < 0) {
      this.leadEnd = performance.now() - at;
      this.scheduleStart();
    } else {
      this.audio.play().catch(() => {});
    }
  }

  stop() {
    clearTimeout(this.leadTimer);
    this.audio.pause();
    this.audio.removeAttribute('src');
    this.audio.load();
  }
}

function loadMedia(url) {
  return new Promise((resolve, reject) => {
    const audio = new Audio();
    audio.preload = 'auto';
    const done = (ok) => {
      audio.oncanplaythrough = audio.onloadedmetadata = audio.onerror = null;
      clearTimeout(timer);
      if (ok) resolve(audio); else reject(new Error(`${url}: the music cannot be played`));
    };
    const timer = setTimeout(() => done(audio.readyState >= 1), 15000);
    audio.onloadedmetadata = () => done(true);
    audio.onerror = () => done(false);
    audio.src = url;
    audio.load();
  });
}

// Loads the song, preferring the Web Audio clock; `preferMedia` skips decoding.
export async function loadSong(url, { preferMedia = false } = {}) {
  const ctx = audioContext();
  if (ctx && !preferMedia) {
    try {
      const data = await loadFile(url, 'arraybuffer');
      const buffer = await decode(ctx, data);
      return new WebAudioSong(ctx, buffer);
    } catch (_) {
      // fall back to the media element below
    }
  }
  const audio = await loadMedia(url);
  const latency = ctx ? (ctx.outputLatency > 0 ? ctx.outputLatency : (ctx.baseLatency || 0)) : 0;
  return new MediaSong(audio, latency);
}

// A short soft tick on a hit; nothing when audio is unavailable.
export function playTick(strength = 1) {
  const ctx = sharedContext;
  if (!ctx || ctx.state !== 'running') return;
  const t = ctx.currentTime;
  const osc = ctx.createOscillator();
  const gain = ctx.createGain();
  osc.type = 'triangle';
  osc.frequency.setValueAtTime(1400, t);
  osc.frequency.exponentialRampToValueAtTime(500, t + 0.05);
  gain.gain.setValueAtTime(0.08 * strength, t);
  gain.gain.exponentialRampToValueAtTime(0.0001, t + 0.07);
  osc.connect(gain).connect(ctx.destination);
  osc.start(t);
  osc.stop(t + 0.08);
}
