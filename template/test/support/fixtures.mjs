// Builds files laid out like an installed package: sounds, pictures, musics.xml, language.xml.
import zlib from 'node:zlib';

const CRC_TABLE = (() => {
  const t = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    t[n] = c >>> 0;
  }
  return t;
})();

function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([len, body, crc]);
}

// RGBA PNG; pixel(x, y) returns [r, g, b, a].
export function png(width, height, pixel) {
  const raw = Buffer.alloc((width * 4 + 1) * height);
  for (let y = 0; y < height; y++) {
    const row = y * (width * 4 + 1);
    raw[row] = 0;
    for (let x = 0; x < width; x++) {
      const [r, g, b, a = 255] = pixel(x, y);
      raw.set([r, g, b, a], row + 1 + x * 4);
    }
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8; ihdr[9] = 6; ihdr[10] = 0; ihdr[11] = 0; ihdr[12] = 0;
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', zlib.deflateSync(raw)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

const mix = (a, b, k) => a.map((v, i) => Math.round(v + (b[i] - v) * k));

// Mono 16-bit PCM WAV: a soft chord with a kick on every beat.
export function wav(seconds, { rate = 22050, bpm = 120 } = {}) {
  const n = Math.round(seconds * rate);
  const data = Buffer.alloc(n * 2);
  const beat = 60 / bpm;
  for (let i = 0; i < n; i++) {
    const t = i / rate;
    const sinceBeat = t % beat;
    const kick = Math.sin(2 * Math.PI * (55 + 90 * Math.exp(-sinceBeat * 30)) * sinceBeat) * Math.exp(-sinceBeat * 9);
    const pad = (Math.sin(2 * Math.PI * 220 * t) + Math.sin(2 * Math.PI * 277.18 * t) + Math.sin(2 * Math.PI * 329.63 * t)) / 3;
    const v = Math.max(-1, Math.min(1, 0.55 * kick + 0.18 * pad));
    data.writeInt16LE(Math.round(v * 32000), i * 2);
  }
  const h = Buffer.alloc(44);
  h.write('RIFF', 0); h.writeUInt32LE(36 + data.length, 4); h.write('WAVE', 8);
  h.write('fmt ', 12); h.writeUInt32LE(16, 16); h.writeUInt16LE(1, 20); h.writeUInt16LE(1, 22);
  h.writeUInt32LE(rate, 24); h.writeUInt32LE(rate * 2, 28); h.writeUInt16LE(2, 32); h.writeUInt16LE(16, 34);
  h.write('data', 36); h.writeUInt32LE(data.length, 40);
  return Buffer.concat([h, data]);
}

// The author's pictures used by the tests: distinctive colours at their centres.
export const AUTHOR_COLORS = {
  icon: [255, 150, 20],
  welcomelogo: [255, 70, 160],
  ad_preload: [40, 90, 230],
  key: [120, 255, 250],
  piano: [70, 40, 140],
  piano_down: [250, 230, 90],
};

export function authorPictures() {
  const C = AUTHOR_COLORS;
  return {
    icon: png(96, 96, (x, y) => {
      const d = Math.hypot(x - 48, y - 48);
      return d < 40 ? C.icon : mix(C.icon, [120, 40, 0], Math.min(1, (d - 40) / 20));
    }),
    welcomelogo: png(320, 128, (x, y) => {
      const k = Math.abs(y - 64) / 64;
      const band = Math.abs(x - 160) < 130 && Math.abs(y - 64) < 40;
      return band ? mix(C.welcomelogo, [255, 255, 255], Math.max(0, k - 0.4)) : [0, 0, 0, 0];
    }),
    ad_preload: png(640, 100, (x, y) => mix(C.ad_preload, [20, 200, 255], Math.abs(x - 320) / 640 + y / 400)),
    key: png(120, 48, (x, y) => {
      // a capsule, brighter towards its rim, with soft edges
      const d = Math.hypot(x - Math.min(98, Math.max(22, x)), y - 24);
      if (d > 22) return [0, 0, 0, 0];
      const alpha = Math.round(255 * Math.min(1, 22 - d));
      return [...mix(C.key, [255, 255, 255], (d / 22) ** 2 * 0.7), alpha];
    }),
    piano: png(60, 90, (x, y) => (x < 2 || x > 57 ? [25, 15, 60] : mix(C.piano, [30, 18, 70], Math.abs(y - 45) / 60))),
    piano_down: png(60, 90, (x, y) => (x < 2 || x > 57 ? [120, 90, 20] : mix(C.piano_down, [255, 255, 220], Math.abs(y - 45) / 90))),
  };
}

const escAttr = (s) => String(s).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
const cdata = (s) => `<![CDATA[${String(s).replace(/]]>/g, '')}]]>`;
function prolog({ bom = false, newline = true } = {}) {
  return `${bom ? '\ufeff' : ''}<?xml version="1.0" encoding="utf-8"?>${newline ? '\r\n' : ''}`;
}

// songs: [{ name, file, icon, levels: [{ level, dots: [[timeMs, position 1..5], ...] }] }]
export function musicsXml({ publishId = '', adUrl = '', adPosition = 'bottom', speed = 150, songs = [] }, style = {}) {
  let x = `${prolog(style)}<musics line="5"><config><publishId>${cdata(publishId)}</publishId><adUrl>${cdata(adUrl)}</adUrl>`
    + `<adPosition>${cdata(adPosition)}</adPosition><speed>${cdata(speed)}</speed></config>`;
  for (const s of songs) {
    for (const l of s.levels) {
      x += `<music musicName="${escAttr(s.name)}" musicFile="${escAttr(s.file)}" musicIcon="${escAttr(s.icon)}" musicLevel="${l.level}"><rhythm>`;
      for (const [time, position] of l.dots) x += `<point flag="1" time="${time}" position="${position}"/>`;
      x += '</rhythm></music>';
    }
  }
  return `${x}</musics>`;
}

export const LANGUAGE_KEYS = ['exit', 'wantExit', 'ok', 'cancel', 'song', 'time', 'difficult', 'record', 'combo', 'accuracy', 'fraction'];

export function languageXml(texts, style = {}) {
  let x = `${prolog(style)}<international>`;
  for (const k of LANGUAGE_KEYS) x += `<${k}>${cdata(texts[k] ?? '')}</${k}>`;
  return `${x}</international>`;
}
