import test from 'node:test';
import assert from 'node:assert/strict';
import { PICTURE_PATHS, pictureSource, getHost, safeExternalUrl } from '../../assets/game/js/host.js';
import { recordKey, loadBest, saveBest } from '../../assets/game/js/records.js';

test('pictures come from the package beside the game without a host', () => {
  const expected = {
    icon: '../../res/drawable/icon.png',
    welcomelogo: '../../res/drawable-mdpi/welcomelogo.png',
    ad_preload: '../../res/drawable-mdpi/ad_preload.jpg',
    key: '../../res/drawable-mdpi/key.png',
    piano: '../../res/drawable-mdpi/piano.jpg',
    piano_down: '../../res/drawable-mdpi/piano_down.jpg',
  };
  assert.deepEqual({ ...PICTURE_PATHS }, expected);
  for (const name of Object.keys(expected)) assert.equal(pictureSource(name, null), expected[name]);
  assert.equal(pictureSource('unknown', null), null);
  assert.equal(getHost({}), null);
});

test('with the host bridge, pictures come from it alone: the package path does not exist on a phone', () => {
  const png = 'data:image/png;base64,iVBORw0KGgo=';
  const jpeg = 'data:image/jpeg;base64,/9j/4AAQ';
  const asked = [];
  const host = { picture: (n) => { asked.push(n); return { key: png, piano: jpeg, ad_preload: '', icon: 'javascript:alert(1)' }[n]; } };
  assert.equal(getHost({ PulsoraHost: host }), host);
  assert.equal(pictureSource('key', host), png);
  assert.equal(pictureSource('piano', host), jpeg);
  assert.equal(pictureSource('ad_preload', host), null);
  assert.equal(pictureSource('icon', host), null);
  assert.equal(pictureSource('welcomelogo', host), null); // undefined answer
  assert.deepEqual(asked, ['key', 'piano', 'ad_preload', 'icon', 'welcomelogo']);
  const throwing = { picture: () => { throw new Error('bridge gone'); } };
  assert.equal(pictureSource('key', throwing), null);
});

test('only web and store addresses are opened', () => {
  const cases = [
    ['https://example.org/promo?a=1&b=2', 'https://example.org/promo?a=1&b=2'],
    ['  http://example.org  ', 'http://example.org'],
    ['HTTPS://EXAMPLE.ORG', 'HTTPS://EXAMPLE.ORG'],
    ['www.example.org', 'http://www.example.org'],
    ['market://details?id=com.example.game', 'market://details?id=com.example.game'],
    ['javascript:alert(1)', null], ['file:///etc/passwd', null], ['', null], [undefined, null],
    ['https://exa mple.org', null], ['example.org', null],
  ];
  for (const [input, out] of cases) assert.equal(safeExternalUrl(input), out, String(input));
});

function fakeStorage() {
  const m = new Map();
  return { getItem: (k) => (m.has(k) ? m.get(k) : null), setItem: (k, v) => m.set(k, String(v)), m };
}

test('best records: only a better score replaces the stored one', () => {
  const st = fakeStorage();
  const song = { file: 'music1.mp3', name: 'A' };
  const k0 = recordKey(song, 0);
  assert.notEqual(k0, recordKey(song, 1));
  assert.notEqual(k0, recordKey({ file: 'music1.mp3', name: 'B' }, 0));
  assert.equal(loadBest(st, k0), 0);
  assert.equal(saveBest(st, k0, 0), false);
  assert.equal(saveBest(st, k0, 5800), true);
  assert.equal(saveBest(st, k0, 5000), false);
  assert.equal(saveBest(st, k0, 5800), false);
  assert.equal(loadBest(st, k0), 5800);
  assert.equal(saveBest(st, k0, 9100), true);
  assert.equal(loadBest(st, k0), 9100);
  st.setItem(k0, 'garbage');
  assert.equal(loadBest(st, k0), 0);
});

test('records without working storage do not stop the game', () => {
  const broken = { getItem: () => { throw new Error('denied'); }, setItem: () => { throw new Error('quota'); } };
  assert.equal(loadBest(broken, 'k'), 0);
  assert.equal(saveBest(broken, 'k', 10), true);
});
