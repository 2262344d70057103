// The game within its engine floor, Chrome/WebView 57: the shipped script parses as ES2017,
// its APIs and its stylesheet are all there in Chrome 57, and the boot check before it is ES5.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import browserslist from 'browserslist';
import { gameDir } from '../support/browser.mjs';
import {
  FLOOR_BROWSERS, FLOOR_ES, BOOT_BROWSERS, BOOT_ES, syntaxProblems, apiProblems, cssProblems, inlineScripts,
} from '../support/floor.mjs';

const bundle = fs.readFileSync(path.join(gameDir, 'js', 'game.bundle.js'), 'utf8');
const stylesheet = fs.readFileSync(path.join(gameDir, 'css', 'pulsora.css'), 'utf8');
const page = fs.readFileSync(path.join(gameDir, 'index.html'), 'utf8');

test('the floor query names Chrome 57 as the oldest engine', () => {
  const chromes = browserslist(FLOOR_BROWSERS).filter((b) => b.startsWith('chrome ')).map((b) => Number(b.split(' ')[1]));
  assert.equal(Math.min(...chromes), 57);
});

test('the shipped script, stylesheet and boot check are within what their engines understand', async () => {
  assert.deepEqual(syntaxProblems(bundle, FLOOR_ES), [], 'game script syntax');
  assert.deepEqual(apiProblems(bundle, FLOOR_BROWSERS), [], 'game script APIs');
  assert.deepEqual(await cssProblems(stylesheet, FLOOR_BROWSERS), [], 'stylesheet');

  // The boot check runs before anything else and must run everywhere to say what is wrong.
  const boot = inlineScripts(page);
  assert.equal(boot.length, 1, 'one inline script: the boot check');
  assert.deepEqual(syntaxProblems(boot[0], BOOT_ES), [], 'boot check syntax');
  assert.deepEqual(apiProblems(boot[0], BOOT_BROWSERS, BOOT_ES), [], 'boot check APIs');
  assert.match(boot[0], /['"]js\/game\.bundle\.js['"]/, 'the boot check loads the game script');
});

// Each checker sees what it must: a feature added to a private copy of the shipped file
// fails the check at the floor, or, for features the floor has, just below it.
test('a feature newer than the floor in a copy of the shipped files fails the check', async () => {
  const js = (extra) => `${bundle}\n${extra}\n`;
  const css = (extra) => `${stylesheet}\n${extra}\n`;
  const cases = [
    // [what, check, within the floor]
    ['object spread (ES2018, Chrome 60)', () => syntaxProblems(js('const o = { ...window };'), FLOOR_ES), false],
    ['optional catch binding (ES2019)', () => syntaxProblems(js('try { f(); } catch { }'), FLOOR_ES), false],
    ['async arrow (ES2017, Chrome 55)', () => syntaxProblems(js('const f = async () => 1;'), FLOOR_ES), true],
    ['async arrow below ES2017', () => syntaxProblems(js('const f = async () => 1;'), 2016), false],
    ['Object.fromEntries (Chrome 73)', () => apiProblems(js('Object.fromEntries([]);'), FLOOR_BROWSERS), false],
    ['queueMicrotask (Chrome 71)', () => apiProblems(js('queueMicrotask(() => {});'), FLOOR_BROWSERS), false],
    ['padStart (Chrome 57)', () => apiProblems(js("String(5).padStart(2, '0');"), FLOOR_BROWSERS), true],
    ['padStart on Chrome 56', () => apiProblems(js("String(5).padStart(2, '0');"), ['chrome >= 56']), false],
    ['inset (Chrome 87)', () => cssProblems(css('.x { position: absolute; inset: 0; }'), FLOOR_BROWSERS), false],
    ['min() (Chrome 79)', () => cssProblems(css('.x { width: min(90vw, 400px); }'), FLOOR_BROWSERS), false],
    ['flex gap set apart from display (Chrome 84)', () => cssProblems(css('.song { gap: 4px; }'), FLOOR_BROWSERS), false],
    ['backdrop-filter (Chrome 76)', () => cssProblems(css('.x { backdrop-filter: blur(2px); }'), FLOOR_BROWSERS), false],
    ['grid-gap (Chrome 57)', () => cssProblems(css('.x { display: grid; grid-gap: 4px; }'), FLOOR_BROWSERS), true],
    ['overflow: clip (Chrome 90)', () => cssProblems(css('.x { overflow: clip; }'), FLOOR_BROWSERS), false],
  ];
  for (const [what, check, within] of cases) {
    const problems = await check();
    if (within) assert.deepEqual(problems, [], what);
    else assert.ok(problems.length > 0, `${what} was not found`);
  }
});
