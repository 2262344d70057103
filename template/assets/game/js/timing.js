// Song time and note positions.

// Silence before the song starts so the first notes can travel in from the top.
export const LEAD_IN_MS = 2000;

// Distance in pixels of a note above the hit line (negative once it has passed).
export function noteOffset(noteTimeMs, songTimeMs, speed) {
  return ((noteTimeMs - songTimeMs) / 1000) * speed;
}

// Song-time span of the notes that fit between `below` pixels under the hit line and `above` over it.
export function visibleSpan(songTimeMs, speed, above, below) {
  return [songTimeMs - (below / speed) * 1000, songTimeMs + (above / speed) * 1000];
}

// Index of the first note with time >= t (notes in ascending time).
export function firstAtOrAfter(notes, t) {
  let lo = 0;
  let hi = notes.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (notes[mid].time < t) lo = mid + 1; else hi = mid;
  }
  return lo;
}

// Audio-context time (seconds) of the sound reaching the speaker now.
// The output timestamp already describes what the device plays; without it,
// currentTime runs ahead of the speaker by the output latency.
export function audibleContextTime({ currentTime, outputLatency, baseLatency, stamp, perfNow }) {
  if (stamp && stamp.contextTime > 0 && stamp.performanceTime > 0 && perfNow !== undefined) {
    const t = stamp.contextTime + Math.max(0, perfNow - stamp.performanceTime) / 1000;
    // A stale stamp must not run ahead of the rendered audio.
    return Math.min(t, currentTime);
  }
  const latency = outputLatency > 0 ? outputLatency : (baseLatency > 0 ? baseLatency : 0);
  return currentTime - latency;
}

// The media element reports its position coarsely and with jitter; this follows it with the
// smooth performance clock, pulling gently towards each report so there is no drift over a
// long song, and jumping when the report is far off (seek, stall).
export class MediaClockSmoother {
  constructor({ pull = 0.15, jumpSec = 0.25 } = {}) {
    this.pull = pull;
    this.jumpSec = jumpSec;
    this.reset();
  }

  reset() {
    this.anchorMedia = null;
    this.anchorPerf = 0;
    this.lastRaw = null;
    this.lastOut = -Infinity;
  }

  predict(perfNow) {
    return this.anchorMedia + (perfNow - this.anchorPerf) / 1000;
  }

  // mediaTime in seconds, perfNow in milliseconds; returns the smoothed media time.
  sample(mediaTime, perfNow) {
    if (this.anchorMedia === null) {
      this.anchorMedia = mediaTime;
      this.anchorPerf = perfNow;
    } else if (mediaTime !== this.lastRaw) {
      const predicted = this.predict(perfNow);
      const error = mediaTime - predicted;
      this.anchorMedia = Math.abs(error) > this.jumpSec ? mediaTime : predicted + error * this.pull;
      this.anchorPerf = perfNow;
      if (Math.abs(error) > this.jumpSec) this.lastOut = -Infinity;
    }
    this.lastRaw = mediaTime;
    // While the element stalls (buffering, a busy device) its position stops; the notes
    // must stop with it rather than run on without the music. Holding the anchor there
    // lets playback pick up again without a jump.
    if (this.predict(perfNow) > mediaTime + this.jumpSec) {
      this.anchorMedia = mediaTime + this.jumpSec;
      this.anchorPerf = perfNow;
    }
    const out = Math.max(this.predict(perfNow), this.lastOut);
    this.lastOut = out;
    return out;
  }
}

export function formatClock(ms) {
  const total = Math.max(0, Math.floor(ms / 1000));
  const m = Math.floor(total / 60);
  const s = total % 60;
  return `${m}:${String(s).padStart(2, '0')}`;
}
