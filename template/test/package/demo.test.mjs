// The demo project built by the program into a signed package, unpacked and played in Chromium.
import test, { before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { launch, templateDir, animationsSettled, LANE_KEYS, canvasPixel, near, hud, tapAt, waitScreen } from '../support/browser.mjs';
import { serve } from '../support/server.mjs';
import { parseXml, childElement, childElements, childText } from '../../assets/game/js/xml.js';

const binDir = process.env.TUNORAMA_BIN_DIR;
const screenshotDir = process.env.PULSORA_SCREENSHOT_DIR || path.join(os.tmpdir(), 'pulsora-screenshots');

// Where each picture sits in the package, and the settings that replace it.
const PICTURES = {
  icon: { file: 'res/drawable/icon.png', settings: ['applicationIcon'] },
  welcomelogo: { file: 'res/drawable-mdpi/welcomelogo.png', settings: ['gameLogo'] },
  ad_preload: { file: 'res/drawable-mdpi/ad_preload.jpg', settings: ['adBarImage'] },
  key: { file: 'res/drawable-mdpi/key.png', settings: ['keyupIcon'] },
  piano: { file: 'res/drawable-mdpi/piano.jpg', settings: ['keyupIcon'] },
  piano_down: { file: 'res/drawable-mdpi/piano_down.jpg', settings: ['keydownIcon'] },
};

let work;
let apk;
let pkg;
let browser;
let server;
let demo;

const value = (root, name) => (childText(root, name) ?? '').trim();

// What the author made: songs with their levels, and the picture each role should show.
function readDemo() {
  const project = parseXml(fs.readFileSync(path.join(binDir, 'Demo', 'Demo.xml'), 'utf8'));
  const config = parseXml(fs.readFileSync(path.join(binDir, 'Demo', 'DemoConfig.xml'), 'utf8'));
  const songs = childElements(childElement(project, 'musics'), 'music').map((m) => ({
    name: m.attrs.musicName,
    levels: childElements(m, 'rhythm').map((r) => ({
      level: Number(r.attrs.level),
      notes: childElements(r, 'point').map((p) => ({ time: Math.round(Number(p.attrs.time) * 1000), lane: Number(p.attrs.position) }))
        .sort((a, b) => a.time - b.time || a.lane - b.lane),
    })),
  }));
  const settings = childElement(project, 'config');
  const projectIcon = value(settings, 'ApplicationIcon');
  const expected = {};
  for (const [name, { settings }] of Object.entries(PICTURES)) {
    const set = settings.map((s) => value(config, s)).find(Boolean);
    // the game's icon is the project's own when it names one
    const author = name === 'icon' ? projectIcon || set : set;
    expected[name] = author ? { author } : { template: path.join(templateDir, PICTURES[name].file) };
  }
  const advertised = Boolean(value(config, 'adUrl') || value(settings, 'admobPublishId'));
  return { songs, config, expected, advertised, speed: Number(value(config, 'speed')) || 150 };
}

before(async () => {
  assert.ok(binDir && fs.existsSync(path.join(binDir, 'tunorama-build')), `tunorama-build not found in ${binDir}: build the program first`);
  demo = readDemo();
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'pulsora-demo-'));
  apk = path.join(work, 'out', 'PulsoraDemo.apk');
  execFileSync(path.join(binDir, 'tunorama-build'), [
    path.join(binDir, 'Demo', 'Demo.xml'), '-o', apk,
    '--keystore', path.join(work, 'demo.keystore'), '--storepass', 'demo-pass', '--new-keystore', '--owner', 'Pulsora Demo',
    '--config', path.join(binDir, 'Demo', 'DemoConfig.xml'),
  ], { stdio: ['ignore', 'pipe', 'pipe'], timeout: 300000 });
  pkg = path.join(work, 'pkg');
  execFileSync('unzip', ['-q', apk, '-d', pkg]);
  server = await serve(pkg);
  browser = await launch();
});

after(async () => {
  if (browser) await browser.close();
  if (server) await server.close();
  if (work) fs.rmSync(work, { recursive: true, force: true });
});

// The picture the author chose (or the template's own) decoded in the page: size and the
// colour at a point given as fractions of its size, after scaling to w x h when given.
async function expectedPixel(page, name, fx = 0.5, fy = 0.5, w = 0, h = 0) {
  const e = demo.expected[name];
  const file = e.author || e.template;
  const bytes = fs.readFileSync(file);
  const type = bytes[0] === 0x89 ? 'image/png' : 'image/jpeg';
  return page.evaluate(async ([src, ax, ay, sw, sh]) => {
    const img = new Image();
    img.src = src;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = sw || img.naturalWidth;
    c.height = sh || img.naturalHeight;
    const g = c.getContext('2d');
    g.fillStyle = '#000';
    g.fillRect(0, 0, c.width, c.height);
    g.drawImage(img, 0, 0, c.width, c.height);
    const px = g.getImageData(Math.floor(c.width * ax), Math.floor(c.height * ay), 1, 1).data;
    return { w: img.naturalWidth, h: img.naturalHeight, rgb: Array.from(px).slice(0, 3) };
  }, [`data:${type};base64,${bytes.toString('base64')}`, fx, fy, w, h]);
}

function shownPixel(page, selector) {
  return page.$eval(selector, (img) => {
    const c = document.createElement('canvas');
    c.width = img.naturalWidth;
    c.height = img.naturalHeight;
    const g = c.getContext('2d');
    g.fillStyle = '#000';
    g.fillRect(0, 0, c.width, c.height);
    g.drawImage(img, 0, 0);
    return { w: img.naturalWidth, h: img.naturalHeight, rgb: Array.from(g.getImageData(c.width >> 1, c.height >> 1, 1, 1).data).slice(0, 3) };
  });
}

const playShown = ({ score, combo, accuracy }) => ({ score, combo, accuracy });

// What a phone's installer checks: the JAR signature for every system from API 21 on,
// 4-byte alignment, and a manifest that names the levels and the launcher.
test('the built demo package verifies from API 21, is aligned and reads as an installable app', () => {
  const run = (cmd, args) => {
    try {
      return execFileSync(cmd, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
    } catch (e) {
      throw new Error(`${cmd} ${args.join(' ')} failed:\n${e.stdout || ''}${e.stderr || ''}`);
    }
  };
  const verify = run('apksigner', ['verify', '-v', '--min-sdk-version', '21', apk]);
  assert.match(verify, /Verified using v1 scheme \(JAR signing\): true/);
  run('zipalign', ['-c', '4', apk]);
  const badging = run('aapt', ['dump', 'badging', apk]);
  assert.match(badging, /^sdkVersion:'21'$/m);
  assert.match(badging, /^targetSdkVersion:'29'$/m);
  assert.match(badging, /^launchable-activity: name='com\.vexlo\.pulsora\.GameActivity'/m);
});

test('the built demo package: song list, pictures and a scored play', async () => {
  const page = await browser.context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(`${server.url}/assets/game/index.html?test=1`);

  await waitScreen(page, 'welcome');
  // The welcome logo and icon are the package's, as the author (or the template) made them.
  for (const [selector, name] of [['#welcome-logo', 'welcomelogo'], ['#welcome-icon', 'icon']]) {
    const shown = await shownPixel(page, selector);
    const want = await expectedPixel(page, name);
    assert.deepEqual([shown.w, shown.h], [want.w, want.h], `${name} size`);
    near(shown.rgb, want.rgb, 24, name);
  }
  // An ad bar only when the demo has an ad link or a publisher id.
  assert.equal(await page.isVisible('#ad-top') || await page.isVisible('#ad-bottom'), demo.advertised);
  await page.click('#welcome-start');

  await waitScreen(page, 'list');
  await animationsSettled(page);
  const list = await page.$$eval('.song', (cards) => cards.map((c) => ({
    name: c.querySelector('.song-name').textContent,
    stars: Array.from(c.querySelectorAll('.level')).map((b) => b.querySelectorAll('.star.full').length * 2 + b.querySelectorAll('.star.half').length),
    iconShown: c.querySelector('.song-icon').naturalWidth > 0,
  })));
  const withLevels = demo.songs.filter((s) => s.levels.length);
  assert.ok(withLevels.length > 0, 'the demo has songs to play');
  assert.deepEqual(list.map((s) => s.name), withLevels.map((s) => s.name));
  assert.deepEqual(list.map((s) => s.stars), withLevels.map((s) => s.levels.map((l) => l.level)));
  assert.deepEqual(list.map((s) => s.iconShown), withLevels.map(() => true), 'every song icon loads from the package');
  assert.equal(await page.$eval('#screen-list', (e) => getComputedStyle(e).opacity), '1');
  fs.mkdirSync(screenshotDir, { recursive: true });
  await page.screenshot({ path: path.join(screenshotDir, 'demo-list.png') });

  const songIndex = demo.songs.indexOf(withLevels[0]);
  await page.click(`button.level[data-song="${songIndex}"][data-level="0"]`);
  await waitScreen(page, 'play');
  assert.equal(await page.evaluate(() => window.pulsoraTest.clockMode()), 'webaudio', 'the packaged music decodes');
  const notes = demo.songs[songIndex].levels[0].notes;
  assert.deepEqual(await page.evaluate(() => window.pulsoraTest.notes().map((n) => ({ time: n.time, lane: n.lane }))), notes);
  assert.ok(notes.length >= 14 && notes.slice(1, 14).every((n, i) => n.time - notes[i].time >= 300),
    'the first level starts with 14 notes at least 300 ms apart');

  // Keys and notes on the play screen are drawn from the package's pictures.
  const L = await page.evaluate(() => window.pulsoraTest.layout());
  const laneX = (lane) => L.fieldX + (lane + 0.5) * L.laneW;
  const t = notes[0].time - 500;
  await page.evaluate((ms) => window.pulsoraTest.setTime(ms), t);
  await page.waitForTimeout(100);
  const keyAt = await expectedPixel(page, 'piano', 0.5, 0.5, Math.round(L.laneW), Math.round(L.keyH));
  for (let lane = 0; lane < 5; lane++) near(await canvasPixel(page, laneX(lane), L.hitY + L.keyH / 2), keyAt.rgb, 40, `key ${lane} at rest`);
  const noteY = L.hitY - ((notes[0].time - t) * demo.speed) / 1000;
  near(await canvasPixel(page, laneX(notes[0].lane), noteY), (await expectedPixel(page, 'key')).rgb, 60, 'falling note');
  await page.keyboard.down(LANE_KEYS[2]);
  await page.waitForTimeout(100);
  const downAt = await expectedPixel(page, 'piano_down', 0.5, 0.5, Math.round(L.laneW), Math.round(L.keyH));
  near(await canvasPixel(page, laneX(2), L.hitY + L.keyH / 2), downAt.rgb, 40, 'key 2 pressed');
  await page.keyboard.up(LANE_KEYS[2]);

  // Twelve notes on time, the thirteenth let go, the fourteenth 60 ms late.
  for (let i = 0; i < 12; i++) await tapAt(page, notes[i].lane, notes[i].time);
  assert.deepEqual(playShown(await hud(page)), { score: '12,300', combo: '12', accuracy: '100.00%' });
  await tapAt(page, notes[13].lane, notes[13].time + 60);
  const grades = await page.evaluate(() => window.pulsoraTest.notes().slice(0, 14).map((n) => n.grade));
  assert.deepEqual(grades, [...Array(12).fill('perfect'), 'miss', 'great']);
  // 12 perfect with the combo bonus from the tenth on, then a great after the miss
  assert.deepEqual(playShown(await hud(page)), { score: '13,000', combo: '', accuracy: '90.71%' });

  // A picture of the play screen in motion: notes falling, one lane held.
  await page.evaluate((ms) => window.pulsoraTest.setTime(ms), notes[13].time + 250);
  await page.keyboard.down(LANE_KEYS[notes[14].lane]);
  await page.waitForTimeout(150);
  await page.screenshot({ path: path.join(screenshotDir, 'demo-play.png') });
  await page.keyboard.up(LANE_KEYS[notes[14].lane]);

  await page.evaluate(() => window.pulsoraTest.setTime(10 * 60 * 1000));
  await waitScreen(page, 'result');
  assert.equal(await page.textContent('#result-score'), '13,000');
  assert.equal(await page.textContent('#result-combo'), '12');
  assert.equal(await page.textContent('#result-miss'), String(notes.length - 13));
  await page.click('#result-ok');
  await waitScreen(page, 'list');
  assert.equal(await page.textContent(`button.level[data-song="${songIndex}"][data-level="0"] .level-record`), `${value(demo.config, 'lng_Record') || 'Record'} 13,000`);
  assert.deepEqual(errors, []);
  await page.close();
});
