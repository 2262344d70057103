import test from 'node:test';
import assert from 'node:assert/strict';
import { noteOffset, visibleSpan, firstAtOrAfter, audibleContextTime, MediaClockSmoother, formatClock } from '../../assets/game/js/timing.js';

test('notes travel at the configured pixels per second', () => {
  assert.equal(noteOffset(3000, 1000, 150), 300);
  assert.equal(noteOffset(1000, 1000, 150), 0);
  assert.equal(noteOffset(1000, 1500, 400), -200);
  assert.deepEqual(visibleSpan(10000, 200, 600, 100), [9500, 13000]);
});

test('first note at or after a time', () => {
  const n = [100, 200, 200, 300].map((time) => ({ time }));
  for (const [t, i] of [[0, 0], [100, 0], [150, 1], [200, 1], [201, 3], [300, 3], [301, 4]]) {
    assert.equal(firstAtOrAfter(n, t), i, `t=${t}`);
  }
  assert.equal(firstAtOrAfter([], 5), 0);
});

test('audible time of the audio clock accounts for output latency', () => {
  const cases = [
    // output timestamp: what the speaker plays, moved on by the time since the stamp
    [{ currentTime: 10.1, stamp: { contextTime: 10.0, performanceTime: 5000 }, perfNow: 5020 }, 10.02],
    // a stale stamp never runs ahead of the rendered audio
    [{ currentTime: 10.1, stamp: { contextTime: 10.0, performanceTime: 5000 }, perfNow: 6000 }, 10.1],
    // no stamp: subtract the output latency, else the base latency
    [{ currentTime: 10.1, outputLatency: 0.08, baseLatency: 0.01 }, 10.02],
    [{ currentTime: 10.1, outputLatency: 0, baseLatency: 0.01 }, 10.09],
    [{ currentTime: 10.1 }, 10.1],
    // a stamp not yet filled in (context just started) is ignored
    [{ currentTime: 0.5, outputLatency: 0.1, stamp: { contextTime: 0, performanceTime: 0 }, perfNow: 100 }, 0.4],
  ];
  for (const [input, expected] of cases) {
    assert.ok(Math.abs(audibleContextTime(input) - expected) < 1e-9, JSON.stringify(input));
  }
});

// A media element whose position is reported every 250 ms with jitter, running slightly fast
// against the performance clock: the smoothed clock must stay close over a four-minute song.
test('smoothed media clock keeps in sync over four minutes and never goes back', () => {
  const sm = new MediaClockSmoother();
  const rate = 1.001;
  let seed = 7;
  const rand = () => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed / 2147483648; };
  let reported = 0;
  let nextReport = 0;
  let last = -Infinity;
  let worst = 0;
  for (let perf = 0; perf <= 240000; perf += 1000 / 60) {
    const truth = (perf / 1000) * rate;
    if (perf >= nextReport) {
      reported = Math.max(0, truth + (rand() - 0.5) * 0.02);
      nextReport += 250;
    }
    const out = sm.sample(reported, perf);
    assert.ok(out >= last, `went back at ${perf}`);
    last = out;
    if (perf > 3000) worst = Math.max(worst, Math.abs(out - truth));
  }
  assert.ok(worst < 0.04, `worst error ${worst}`);
});

test('smoothed media clock follows a seek at once', () => {
  const sm = new MediaClockSmoother();
  for (let p = 0; p <= 1000; p += 16) sm.sample(p / 1000, p);
  const out = sm.sample(30, 1016);
  assert.ok(Math.abs(out - 30) < 1e-6);
  const back = new MediaClockSmoother();
  for (let p = 0; p <= 5000; p += 16) back.sample(p / 1000, p);
  assert.ok(Math.abs(back.sample(1, 5016) - 1) < 1e-6, 'a seek backwards is followed too');
});

test('smoothed media clock holds while the media stalls', () => {
  const sm = new MediaClockSmoother();
  for (let p = 0; p <= 2000; p += 16) sm.sample(p / 1000, p);
  // The element reports 2.0 s for a whole second of stall.
  let out = 0;
  for (let p = 2016; p <= 3000; p += 16) out = sm.sample(2.0, p);
  assert.ok(out <= 2.0 + sm.jumpSec + 1e-9, `ran on to ${out} during the stall`);
  assert.ok(out >= 2.0, 'never goes back');
  // Playback resumes: the clock follows again without going back.
  const resumed = sm.sample(2.05, 3016);
  assert.ok(resumed >= out && resumed < 2.05 + sm.jumpSec + 1e-9);
});

test('clock text', () => {
  for (const [ms, text] of [[0, '0:00'], [-1500, '0:00'], [59999, '0:59'], [60000, '1:00'], [245000, '4:05'], [3600000, '60:00']]) {
    assert.equal(formatClock(ms), text);
  }
});
