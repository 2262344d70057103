// Best scores per song and level, kept in the page's local storage.

const PREFIX = 'pulsora.best.';

export function recordKey(song, levelIndex) {
  return `${PREFIX}${song.file}|${song.name}|${levelIndex}`;
}

export function loadBest(storage, key) {
  try {
    const v = Number.parseInt(storage.getItem(key), 10);
    return Number.isFinite(v) && v > 0 ? v : 0;
  } catch (_) {
    return 0; // storage disabled or full: play on without records
  }
}

// Stores `score` when it beats the best; returns whether it did.
export function saveBest(storage, key, score) {
  if (!(score > loadBest(storage, key))) return false;
  try {
    storage.setItem(key, String(Math.round(score)));
  } catch (_) {
    // still a new best for this session's result screen
  }
  return true;
}
