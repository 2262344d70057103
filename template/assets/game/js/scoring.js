// Tap judgement, score, combo and accuracy of one play.

// Half-widths of the timing windows in milliseconds, either side of the note.
export const WINDOWS = Object.freeze({ perfect: 45, great: 90, good: 135 });
export const GRADES = Object.freeze(['perfect', 'great', 'good', 'miss']);
const POINTS = { perfect: 1000, great: 700, good: 400, miss: 0 };
const ACCURACY_WEIGHT = { perfect: 1, great: 0.7, good: 0.4, miss: 0 };

// Grade of a tap that is `deltaMs` away from its note, or null when outside every window.
export function judge(deltaMs) {
  const a = Math.abs(deltaMs);
  if (a <= WINDOWS.perfect) return 'perfect';
  if (a <= WINDOWS.great) return 'great';
  if (a <= WINDOWS.good) return 'good';
  return null;
}

// Every ten notes of combo add 10 % to a hit's points, up to double.
export function comboMultiplier(combo) {
  return 1 + Math.min(10, Math.floor(combo / 10)) * 0.1;
}

export function pointsFor(grade, combo) {
  return Math.round(POINTS[grade] * comboMultiplier(combo));
}

export function rankFor(accuracy) {
  if (accuracy >= 95) return 'S';
  if (accuracy >= 90) return 'A';
  if (accuracy >= 80) return 'B';
  if (accuracy >= 70) return 'C';
  return 'D';
}

export class PlaySession {
  // notes: [{ time (ms), lane }] in ascending time.
  constructor(notes, lanes = 5) {
    this.notes = notes.map((n, i) => ({ time: n.time, lane: n.lane, index: i, grade: null }));
    this.lanes = lanes;
    this.laneNotes = Array.from({ length: lanes }, () => []);
    for (const n of this.notes) if (n.lane >= 0 && n.lane < lanes) this.laneNotes[n.lane].push(n);
    this.laneCursor = new Array(lanes).fill(0); // first unjudged note of each lane
    this.sweepCursor = 0; // first note that may still be pending, over all lanes
    this.score = 0;
    this.combo = 0;
    this.maxCombo = 0;
    this.counts = { perfect: 0, great: 0, good: 0, miss: 0 };
    this.judged = 0;
    this.weight = 0;
  }

  get total() { return this.notes.length; }
  get finished() { return this.judged === this.notes.length; }
  // Percentage over the notes judged so far; 100 before the first judgement.
  get accuracy() { return this.judged ? (this.weight / this.judged) * 100 : 100; }

  record(note, grade, atMs) {
    note.grade = grade;
    note.judgedAt = atMs;
    this.judged++;
    this.counts[grade]++;
    this.weight += ACCURACY_WEIGHT[grade];
    if (grade === 'miss') {
      this.combo = 0;
    } else {
      this.combo++;
      if (this.combo > this.maxCombo) this.maxCombo = this.combo;
      this.score += pointsFor(grade, this.combo);
    }
  }

  advanceLane(lane) {
    const list = this.laneNotes[lane];
    let c = this.laneCursor[lane];
    while (c < list.length && list[c].grade) c++;
    this.laneCursor[lane] = c;
    return list[c] || null;
  }

  // Marks notes whose window has closed as missed; returns them.
  update(nowMs) {
    const missed = [];
    const notes = this.notes;
    while (this.sweepCursor < notes.length) {
      const n = notes[this.sweepCursor];
      if (n.grade) { this.sweepCursor++; continue; }
      if (n.time + WINDOWS.good >= nowMs) break;
      this.record(n, 'miss', nowMs);
      missed.push(n);
      this.sweepCursor++;
    }
    return missed;
  }

  // A tap on `lane` at song time `nowMs`. Judges the lane's earliest open note when the
  // tap is inside its window; a tap with no note in reach changes nothing.
  tap(lane, nowMs) {
    if (!(lane >= 0 && lane < this.lanes)) return null;
    this.update(nowMs);
    const note = this.advanceLane(lane);
    if (!note) return null;
    const delta = nowMs - note.time;
    const grade = judge(delta);
    if (!grade) return null;
    this.record(note, grade, nowMs);
    this.advanceLane(lane);
    return { grade, delta, note };
  }
}
