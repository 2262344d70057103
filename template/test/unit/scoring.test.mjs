import test from 'node:test';
import assert from 'node:assert/strict';
import { judge, comboMultiplier, rankFor, PlaySession } from '../../assets/game/js/scoring.js';

test('timing windows, either side of the note', () => {
  const cases = [[0, 'perfect'], [45, 'perfect'], [-45, 'perfect'], [46, 'great'], [-90, 'great'],
    [91, 'good'], [-135, 'good'], [136, null], [-136, null], [1e6, null]];
  for (const [delta, grade] of cases) assert.equal(judge(delta), grade, `delta ${delta}`);
});

test('combo bonus grows every ten notes and stops at double', () => {
  for (const [combo, m] of [[0, 1], [1, 1], [9, 1], [10, 1.1], [25, 1.2], [99, 1.9], [100, 2], [5000, 2]]) {
    assert.ok(Math.abs(comboMultiplier(combo) - m) < 1e-9, `combo ${combo}`);
  }
});

test('ranks from accuracy', () => {
  for (const [acc, r] of [[100, 'S'], [95, 'S'], [94.99, 'A'], [90, 'A'], [80, 'B'], [70, 'C'], [69.9, 'D'], [0, 'D']]) {
    assert.equal(rankFor(acc), r, `accuracy ${acc}`);
  }
});

const notes = (...list) => list.map(([time, lane]) => ({ time, lane }));

test('a clean run: every note perfect, combo bonus from the tenth note on', () => {
  const s = new PlaySession(notes(...Array.from({ length: 12 }, (_, i) => [1000 + i * 250, i % 5])));
  for (const n of s.notes) assert.equal(s.tap(n.lane, n.time).grade, 'perfect');
  // nine notes at 1000, then 1100 for combo 10, 11 and 12
  assert.equal(s.score, 9 * 1000 + 3 * 1100);
  assert.equal(s.combo, 12);
  assert.equal(s.maxCombo, 12);
  assert.equal(s.accuracy, 100);
  assert.ok(s.finished);
});

test('mixed grades: counts, score, accuracy, and a miss breaks the combo', () => {
  const s = new PlaySession(notes([1000, 0], [2000, 1], [3000, 2], [4000, 3], [5000, 4], [6000, 0]));
  assert.equal(s.tap(0, 1010).grade, 'perfect');
  assert.equal(s.tap(1, 1930).grade, 'great');
  assert.equal(s.tap(2, 3120).grade, 'good');
  assert.deepEqual(s.update(4136).map((n) => n.time), [4000]); // window closed
  assert.equal(s.combo, 0);
  assert.equal(s.tap(4, 4990).grade, 'perfect');
  assert.equal(s.tap(0, 6000).grade, 'perfect');
  assert.deepEqual(s.counts, { perfect: 3, great: 1, good: 1, miss: 1 });
  assert.equal(s.score, 1000 + 700 + 400 + 1000 + 1000);
  assert.equal(s.maxCombo, 3);
  assert.equal(s.combo, 2);
  assert.ok(Math.abs(s.accuracy - ((3 + 0.7 + 0.4) / 6) * 100) < 1e-9);
  assert.ok(s.finished);
});

test('taps that reach no note change nothing', () => {
  const s = new PlaySession(notes([1000, 2]));
  assert.equal(s.tap(2, 800), null); // too early
  assert.equal(s.tap(1, 1000), null); // other lane
  assert.equal(s.tap(7, 1000), null); // no such lane
  assert.equal(s.judged, 0);
  assert.equal(s.accuracy, 100);
  assert.equal(s.tap(2, 1040).grade, 'perfect');
  assert.equal(s.tap(2, 1041), null); // already taken
});

test('a late tap after the window counts the note as missed, not hit', () => {
  const s = new PlaySession(notes([1000, 0], [1400, 0]));
  assert.equal(s.tap(0, 1200), null);
  assert.equal(s.notes[0].grade, 'miss');
  assert.equal(s.tap(0, 1400).grade, 'perfect');
  assert.deepEqual(s.counts, { perfect: 1, great: 0, good: 0, miss: 1 });
});

test('close notes in one lane take one tap each; chords across lanes', () => {
  const s = new PlaySession(notes([1000, 3], [1080, 3], [2000, 0], [2000, 4]));
  const first = s.tap(3, 1040);
  assert.equal(first.note.time, 1000);
  assert.equal(first.grade, 'perfect');
  const second = s.tap(3, 1060);
  assert.equal(second.note.time, 1080);
  assert.equal(s.tap(0, 2000).grade, 'perfect');
  assert.equal(s.tap(4, 2005).grade, 'perfect');
  assert.equal(s.combo, 4);
});

test('update is repeatable and leaves open notes alone', () => {
  const s = new PlaySession(notes([1000, 0], [3000, 1]));
  assert.equal(s.update(2000).length, 1);
  assert.equal(s.update(2000).length, 0);
  assert.equal(s.update(3135).length, 0);
  assert.equal(s.notes[1].grade, null);
  assert.equal(s.update(3136).length, 1);
  assert.ok(s.finished);
  assert.equal(s.accuracy, 0);
});

test('an empty level is finished from the start', () => {
  const s = new PlaySession([]);
  assert.ok(s.finished);
  assert.equal(s.score, 0);
  assert.equal(s.tap(0, 0), null);
});
