// A WMA song made into a game by the program (a new project with dots from the song, then a
// build), unpacked and played in Chromium: the song reaches the game as Ogg Vorbis and plays.
import test, { before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { launch, hud, tapAt, waitScreen } from '../support/browser.mjs';
import { serve } from '../support/server.mjs';
import { wav } from '../support/fixtures.mjs';
import { parseXml, childElements } from '../../assets/game/js/xml.js';

const binDir = process.env.TUNORAMA_BIN_DIR;
const screenshotDir = process.env.PULSORA_SCREENSHOT_DIR || path.join(os.tmpdir(), 'pulsora-screenshots');

let work;
let pkg;
let server;
let browser;

const run = (program, args) => execFileSync(program, args, {
  stdio: ['ignore', 'pipe', 'pipe'], timeout: 300000, env: { ...process.env, HOME: path.join(work, 'home') },
});

function filesUnder(root) {
  return fs.readdirSync(root, { withFileTypes: true }).flatMap((e) => (e.isDirectory()
    ? filesUnder(path.join(root, e.name)) : [path.relative(pkg, path.join(root, e.name))]));
}

before(async () => {
  assert.ok(binDir && fs.existsSync(path.join(binDir, 'tunorama-build')), `tunorama-build not found in ${binDir}: build the program first`);
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'pulsora-wma-'));
  fs.mkdirSync(path.join(work, 'home'));
  // A kick on every beat over a held chord, as WMA.
  fs.writeFileSync(path.join(work, 'song.wav'), wav(20, { bpm: 100 }));
  const song = path.join(work, 'Kick Song.wma');
  run('ffmpeg', ['-nostdin', '-v', 'error', '-y', '-i', path.join(work, 'song.wav'), '-c:a', 'wmav2', song]);
  const project = path.join(work, 'Wma Game.xml');
  run(path.join(binDir, 'tunorama-build'), ['--new-project', project, '--levels', '6', song]);
  const apk = path.join(work, 'out', 'wma.apk');
  run(path.join(binDir, 'tunorama-build'), [project, '-o', apk, '--keystore', path.join(work, 'wma.keystore'),
    '--storepass', 'wma-pass', '--new-keystore']);
  pkg = path.join(work, 'pkg');
  run('unzip', ['-q', apk, '-d', pkg]);
  server = await serve(pkg);
  browser = await launch();
});

after(async () => {
  if (browser) await browser.close();
  if (server) await server.close();
  if (work) fs.rmSync(work, { recursive: true, force: true });
});

test('a WMA song plays in the built game as Ogg Vorbis', async () => {
  const files = filesUnder(pkg);
  assert.deepEqual(files.filter((f) => /\.wma$/i.test(f)), [], 'no WMA in the package');
  assert.ok(files.includes(path.join('assets', 'music1.ogg')));
  const musics = childElements(parseXml(fs.readFileSync(path.join(pkg, 'assets', 'musics.xml'), 'utf8')), 'music');
  assert.equal(musics.length, 1);
  assert.equal(musics[0].attrs.musicFile, 'music1.ogg');
  assert.equal(musics[0].attrs.musicName, 'Kick Song');
  const notes = childElements(childElements(musics[0], 'rhythm')[0], 'point')
    .map((p) => ({ time: Number(p.attrs.time), lane: Number(p.attrs.position) - 1 }));
  assert.ok(notes.length >= 10, `dots were placed from the song (${notes.length})`);

  const page = await browser.context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(`${server.url}/assets/game/index.html?test=1`);
  await waitScreen(page, 'welcome');
  await page.click('#welcome-start');
  await waitScreen(page, 'list');
  assert.deepEqual(await page.$$eval('.song .song-name', (names) => names.map((n) => n.textContent)), ['Kick Song']);
  await page.click('button.level[data-song="0"][data-level="0"]');
  await waitScreen(page, 'play');
  // Web Audio decoded the converted song; the media-element fallback would mean it could not.
  await page.waitForFunction(() => window.pulsoraTest.clockMode() !== null, null, { timeout: 15000 });
  assert.equal(await page.evaluate(() => window.pulsoraTest.clockMode()), 'webaudio', 'the packaged song decodes');
  assert.deepEqual(await page.evaluate(() => window.pulsoraTest.notes().map((n) => ({ time: n.time, lane: n.lane }))),
    [...notes].sort((a, b) => a.time - b.time || a.lane - b.lane));

  // The first notes tapped on time score as perfect.
  const first = notes.slice(0, 5);
  for (const n of first) await tapAt(page, n.lane, n.time);
  const grades = await page.evaluate(() => window.pulsoraTest.notes().slice(0, 5).map((n) => n.grade));
  assert.deepEqual(grades, Array(5).fill('perfect'));
  assert.equal((await hud(page)).combo, '5');
  fs.mkdirSync(screenshotDir, { recursive: true });
  await page.screenshot({ path: path.join(screenshotDir, 'wma-play.png') });
  assert.deepEqual(errors, []);
  await page.close();
});
