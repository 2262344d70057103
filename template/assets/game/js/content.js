// Reads the package's musics.xml and language.xml into plain objects.
import { parseXml, childElement, childElements, childText, XmlError } from './xml.js';

export const DEFAULT_SPEED = 150;
export const DEFAULT_LANES = 5;

export class ContentError extends Error {
  constructor(message) {
    super(message);
    this.name = 'ContentError';
  }
}

// English words shown when the author left a text empty.
export const DEFAULT_TEXTS = Object.freeze({
  exit: 'Exit',
  wantExit: 'Do you want to exit game?',
  ok: 'OK',
  cancel: 'Cancel',
  song: 'Song name',
  time: 'Time',
  difficult: 'Difficult',
  record: 'Record',
  combo: 'Combo',
  accuracy: 'Accuracy',
  fraction: 'Fraction',
});

function parseWith(text, fileName) {
  try {
    return parseXml(text);
  } catch (e) {
    if (e instanceof XmlError) throw new ContentError(`${fileName} is not valid XML: ${e.message}`);
    throw e;
  }
}

const orEmpty = (v) => (v === undefined || v === null ? '' : v);

function toInt(value) {
  if (value === undefined || value === null) return NaN;
  const t = String(value).trim();
  if (!/^[-+]?\d+(\.\d+)?$/.test(t)) return NaN;
  return Math.round(Number(t));
}

// Returns { lanes, config: { publishId, adUrl, adPosition, speed }, songs, skippedNotes }.
// songs: [{ name, file, icon, levels: [{ level, notes: [{ time, lane }] }] }], in file order;
// consecutive or scattered "music" elements of the same file belong to one song.
export function parseMusics(text) {
  if (typeof text !== 'string' || text.trim() === '') throw new ContentError('musics.xml is empty');
  const root = parseWith(text, 'musics.xml');
  if (root.name !== 'musics') throw new ContentError(`musics.xml has the root element "${root.name}" instead of "musics"`);

  const lineAttr = toInt(root.attrs.line);
  const lanes = lineAttr >= 1 && lineAttr <= 5 ? lineAttr : DEFAULT_LANES;

  const configEl = childElement(root, 'config');
  const get = (name) => String((configEl && childText(configEl, name)) || '').trim();
  const speedValue = toInt(get('speed'));
  const config = {
    publishId: get('publishId'),
    adUrl: get('adUrl'),
    adPosition: get('adPosition').toLowerCase() === 'top' ? 'top' : 'bottom',
    speed: speedValue > 0 ? speedValue : DEFAULT_SPEED,
  };

  const songs = [];
  const byKey = new Map();
  let skippedNotes = 0;
  for (const musicEl of childElements(root, 'music')) {
    const name = orEmpty(musicEl.attrs.musicName);
    const file = orEmpty(musicEl.attrs.musicFile).trim();
    const icon = orEmpty(musicEl.attrs.musicIcon).trim();
    const key = file || `\u0000${name}\u0000${icon}`;
    let song = byKey.get(key);
    if (!song) {
      song = { name, file, icon, levels: [] };
      byKey.set(key, song);
      songs.push(song);
    }
    const levelValue = toInt(musicEl.attrs.musicLevel);
    const notes = [];
    const rhythmEl = childElement(musicEl, 'rhythm');
    for (const p of rhythmEl ? childElements(rhythmEl, 'point') : []) {
      const time = toInt(p.attrs.time);
      const position = toInt(p.attrs.position);
      if (!(time >= 0) || !(position >= 1 && position <= lanes)) {
        skippedNotes++;
        continue;
      }
      notes.push({ time, lane: position - 1 });
    }
    // The writer keeps dots in time order; sorting guards hand-edited files.
    notes.sort((a, b) => a.time - b.time || a.lane - b.lane);
    song.levels.push({
      level: Number.isFinite(levelValue) ? Math.min(10, Math.max(0, levelValue)) : 0,
      notes,
    });
  }
  return { lanes, config, songs, skippedNotes };
}

// Returns the eleven texts; a missing, empty or blank text falls back to English.
export function parseLanguage(text) {
  const texts = Object.assign({}, DEFAULT_TEXTS);
  if (typeof text !== 'string' || text.trim() === '') return texts;
  const root = parseWith(text, 'language.xml');
  if (root.name !== 'international') throw new ContentError(`language.xml has the root element "${root.name}" instead of "international"`);
  for (const key of Object.keys(DEFAULT_TEXTS)) {
    const value = childText(root, key);
    if (value !== undefined && value.trim() !== '') texts[key] = value.trim();
  }
  return texts;
}

