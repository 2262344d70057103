import test from 'node:test';
import assert from 'node:assert/strict';
import { parseMusics, parseLanguage, ContentError, DEFAULT_TEXTS } from '../../assets/game/js/content.js';
import { musicsXml, languageXml } from '../support/fixtures.mjs';

const twoSongs = {
  publishId: 'a14e5f00b1c2d3e', adUrl: 'https://example.org/ad', adPosition: 'top', speed: 220,
  songs: [
    { name: 'A', file: 'music1.mp3', icon: 'icon1.png', levels: [{ level: 4, dots: [[1200, 1], [62, 5], [188, 3]] }, { level: 8, dots: [[500, 2]] }] },
    { name: 'B', file: 'music2.MP3', icon: 'icon2.png', levels: [{ level: 6, dots: [] }] },
  ],
};

test('songs, their levels and notes, in file order', () => {
  const m = parseMusics(musicsXml(twoSongs));
  assert.equal(m.lanes, 5);
  assert.deepEqual(m.config, { publishId: 'a14e5f00b1c2d3e', adUrl: 'https://example.org/ad', adPosition: 'top', speed: 220 });
  assert.deepEqual(m.songs.map((s) => [s.name, s.file, s.icon, s.levels.map((l) => l.level)]),
    [['A', 'music1.mp3', 'icon1.png', [4, 8]], ['B', 'music2.MP3', 'icon2.png', [6]]]);
  // milliseconds kept, lanes counted from 0, notes put in time order
  assert.deepEqual(m.songs[0].levels[0].notes, [{ time: 62, lane: 4 }, { time: 188, lane: 2 }, { time: 1200, lane: 0 }]);
  assert.deepEqual(m.songs[1].levels[0].notes, []);
  assert.equal(m.skippedNotes, 0);
});

test('the same file read with and without byte-order mark and line break', () => {
  const plain = parseMusics(musicsXml(twoSongs, { bom: false, newline: false }));
  for (const style of [{ bom: true, newline: true }, { bom: true, newline: false }, { bom: false, newline: true }]) {
    assert.deepEqual(parseMusics(musicsXml(twoSongs, style)), plain, JSON.stringify(style));
  }
});

test('an empty project has settings and no songs', () => {
  const m = parseMusics(musicsXml({}));
  assert.deepEqual(m.songs, []);
  assert.deepEqual(m.config, { publishId: '', adUrl: '', adPosition: 'bottom', speed: 150 });
});

test('settings out of range fall back to their defaults', () => {
  const cases = [
    [{ speed: '' }, 'speed', 150], [{ speed: 'fast' }, 'speed', 150], [{ speed: 0 }, 'speed', 150],
    [{ speed: -40 }, 'speed', 150], [{ speed: 1000 }, 'speed', 1000], [{ speed: ' 90 ' }, 'speed', 90],
    [{ adPosition: 'TOP' }, 'adPosition', 'top'], [{ adPosition: 'left' }, 'adPosition', 'bottom'], [{ adPosition: '' }, 'adPosition', 'bottom'],
  ];
  for (const [cfg, key, expected] of cases) {
    assert.equal(parseMusics(musicsXml(cfg)).config[key], expected, JSON.stringify(cfg));
  }
  const noConfig = parseMusics('<musics line="5"><music musicName="x" musicFile="music1.wav" musicIcon="icon1.png" musicLevel="2"><rhythm/></music></musics>');
  assert.equal(noConfig.config.speed, 150);
  assert.equal(noConfig.songs.length, 1);
});

test('names with markup characters and other scripts come through unchanged', () => {
  const name = 'Rock & Roll <Live> "Café" 夜曲';
  const m = parseMusics(musicsXml({ songs: [{ name, file: 'music1.wav', icon: 'icon1.png', levels: [{ level: 1, dots: [[0, 1]] }] }] }));
  assert.equal(m.songs[0].name, name);
});

test('notes the game cannot place are skipped and counted', () => {
  const xml = `<musics line="5"><config/><music musicName="s" musicFile="music1.wav" musicIcon="icon1.png" musicLevel="3"><rhythm>
    <point flag="1" time="100" position="1"/><point flag="1" time="200" position="0"/><point flag="1" time="300" position="6"/>
    <point flag="1" time="abc" position="2"/><point flag="1" time="-5" position="2"/><point flag="1" time="400"/>
    <point flag="1" time="500" position="5"/></rhythm></music></musics>`;
  const m = parseMusics(xml);
  assert.deepEqual(m.songs[0].levels[0].notes, [{ time: 100, lane: 0 }, { time: 500, lane: 4 }]);
  assert.equal(m.skippedNotes, 5);
});

test('difficulty is kept in half stars within 0 to 10', () => {
  const levels = ['1', '10', '15', 'x', '-3'].map((v) => `<music musicName="s" musicFile="m.wav" musicIcon="i.png" musicLevel="${v}"><rhythm/></music>`);
  const m = parseMusics(`<musics line="5">${levels.join('')}</musics>`);
  assert.deepEqual(m.songs[0].levels.map((l) => l.level), [1, 10, 10, 0, 0]);
});

test('a broken or foreign musics.xml gives a readable error', () => {
  for (const [text, reason] of [
    ['', /musics.xml is empty/],
    ['<musics line="5"><config>', /musics.xml is not valid XML.*not closed/],
    ['<?xml version="1.0"?><international/>', /root element "international" instead of "musics"/],
    ['\u0000\u0001binary', /musics.xml is not valid XML/],
  ]) {
    assert.throws(() => parseMusics(text), (e) => e instanceof ContentError && reason.test(e.message), JSON.stringify(text));
  }
});

test('language texts, with empty ones falling back to English', () => {
  const texts = {
    exit: 'Salir', wantExit: '¿Quieres salir del juego?', ok: 'Aceptar', cancel: 'Cancelar', song: 'Canción',
    time: 'Tiempo', difficult: '', record: '   ', combo: 'Racha', accuracy: 'Precisión', fraction: 'Puntuación',
  };
  for (const style of [{ bom: true }, { bom: false, newline: false }]) {
    const t = parseLanguage(languageXml(texts, style));
    assert.deepEqual(t, { ...texts, difficult: 'Difficult', record: 'Record' });
  }
});

test('missing language texts or file give the English words', () => {
  assert.deepEqual(parseLanguage(''), DEFAULT_TEXTS);
  assert.deepEqual(parseLanguage(undefined), DEFAULT_TEXTS);
  assert.deepEqual(parseLanguage('<international><ok><![CDATA[Vale]]></ok></international>'), { ...DEFAULT_TEXTS, ok: 'Vale' });
  assert.equal(DEFAULT_TEXTS.wantExit, 'Do you want to exit game?');
  assert.throws(() => parseLanguage('<musics/>'), ContentError);
  assert.throws(() => parseLanguage('<international>'), /language.xml is not valid XML/);
});
