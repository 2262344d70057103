import test from 'node:test';
import assert from 'node:assert/strict';
import { levelFromLink } from '../../assets/game/js/link.js';

// Two listed songs: the first with two levels, the second with one.
const SONGS = [{ levels: [{}, {}] }, { levels: [{}] }];

test('a level link names song and level counted from 1', () => {
  const cases = [
    ['#song=1&level=1', { songIndex: 0, levelIndex: 0 }],
    ['#song=1&level=2', { songIndex: 0, levelIndex: 1 }],
    ['#song=2&level=1', { songIndex: 1, levelIndex: 0 }],
    ['song=2&level=1', { songIndex: 1, levelIndex: 0 }],
    ['#level=2&song=1', { songIndex: 0, levelIndex: 1 }],
    ['#song=2&level=1&extra=x', { songIndex: 1, levelIndex: 0 }],
  ];
  for (const [hash, expected] of cases) assert.deepEqual(levelFromLink(hash, SONGS), expected, hash);
});

test('anything else opens the game as usual', () => {
  const cases = [
    '', '#', undefined, '#song=1', '#level=1',
    '#song=0&level=1', '#song=1&level=0',            // counted from 1
    '#song=3&level=1', '#song=2&level=2',            // past the end
    '#song=-1&level=1', '#song=1.5&level=1', '#song=01&level=1', '#song=1e0&level=1',
    '#song=%31&level=x', '#song= 1&level=1', '#song=9999999&level=1',
  ];
  for (const hash of cases) assert.equal(levelFromLink(hash, SONGS), null, String(hash));
  assert.equal(levelFromLink('#song=1&level=1', []), null);
  assert.equal(levelFromLink('#song=1&level=1', null), null);
});
