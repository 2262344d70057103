// The game on engines at and below its floor (Chrome/WebView 57), in headless Chromium:
// the boot check's message where the game cannot run, and every screen's layout with the
// stylesheet as shipped and as the floor reads it.
import test, { before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launch, layPackage, animationsSettled, waitScreen } from '../support/browser.mjs';
import { serve } from '../support/server.mjs';
import { wav, png, musicsXml, languageXml } from '../support/fixtures.mjs';
import { cssAsFloorReadsIt } from '../support/floor.mjs';

const screenshotDir = process.env.PULSORA_SCREENSHOT_DIR || path.join(os.tmpdir(), 'pulsora-screenshots');
const UPDATE_TITLE = 'Please update Android System WebView';
const FILES_TITLE = 'The game could not start';
const FILES_TEXT = "The game's files could not be read.";

let browser;
let work;
const servers = [];

before(async () => {
  browser = await launch();
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'pulsora-floor-'));
});

after(async () => {
  for (const s of servers) await s.close();
  if (browser) await browser.close();
  if (work) fs.rmSync(work, { recursive: true, force: true });
});

// A package with one song of two levels; `change(root)` alters the laid-out files.
async function packageServer(name, { language = languageXml({}), change } = {}) {
  const root = path.join(work, name);
  const dots = Array.from({ length: 12 }, (_, i) => [600 + i * 250, 1 + (i % 5)]);
  layPackage(root, {
    files: {
      'musics.xml': musicsXml({ songs: [{ name: 'Lantern', file: 'music1.wav', icon: 'icon1.png', levels: [{ level: 5, dots }, { level: 9, dots }] }] }),
      'language.xml': language,
      'music1.wav': wav(3),
      'icon1.png': png(64, 64, () => [200, 120, 60]),
    },
  });
  if (change) await change(root);
  const s = await serve(root);
  servers.push(s);
  return `${s.url}/assets/game/index.html?test=1`;
}

const errorScreen = (page) => page.evaluate(() => ({
  active: document.getElementById('screen-error').classList.contains('active'),
  title: document.getElementById('error-title').textContent,
  text: document.getElementById('error-text').textContent,
  started: Boolean(window.pulsoraStarted),
}));

// Opens the page and waits for the error screen; how long it took from the request.
async function openUntilError(url, init) {
  const page = await browser.context.newPage();
  if (init) await page.addInitScript(init);
  const t0 = Date.now();
  await page.goto(url);
  await page.waitForSelector('#screen-error.active', { timeout: 9000 });
  return { page, ms: Date.now() - t0 };
}

test('an engine below the floor, or a script it cannot parse, is told to update the WebView within 2 s', async () => {
  const url = await packageServer('old-engine');
  const broken = await packageServer('unparseable', {
    // What a Chrome 30-56 engine makes of the ES2017 script: a syntax error at once.
    change: (root) => fs.writeFileSync(path.join(root, 'assets', 'game', 'js', 'game.bundle.js'), 'const f = async () => { await ;\n'),
  });
  const cases = [
    ['the game script does not parse', broken, null],
    ['no padStart (WebView 55-56)', url, 'delete String.prototype.padStart;'],
    ['no pointer events (WebView 54)', url, 'delete window.PointerEvent;'],
    ['no CSS grid', url, `const supports = CSS.supports.bind(CSS);
      CSS.supports = (p, v) => (String(p).includes('grid') || String(v).includes('grid') ? false : supports(p, v));`],
    ['no ES2017 syntax', url, `const F = Function;
      window.Function = function (...a) { if (/async/.test(a[a.length - 1])) throw new SyntaxError('Unexpected token'); return F(...a); };`],
  ];
  for (const [what, address, init] of cases) {
    const { page, ms } = await openUntilError(address, init);
    const shown = await errorScreen(page);
    assert.equal(shown.title, UPDATE_TITLE, what);
    assert.match(shown.text, /newer version of Android System WebView/, what);
    assert.ok(ms < 2000, `${what}: the message came after ${ms} ms`);
    if (init) assert.equal(shown.started, false, `${what}: the game script must not run`);
    assert.equal(await page.isVisible('#screen-loading'), false, what);
    await page.close();
  }
});

test('the update message is in the author\'s words when language.xml has them', async () => {
  const language = languageXml({ exit: 'Salir' }).replace('</international>',
    '<updateTitle><![CDATA[Actualiza Android System WebView]]></updateTitle>'
    + '<updateText><![CDATA[Este juego necesita una versión más nueva de Android System WebView.]]></updateText></international>');
  const url = await packageServer('update-spanish', { language });
  const { page } = await openUntilError(url, 'delete String.prototype.padStart;');
  const shown = await errorScreen(page);
  assert.equal(shown.title, 'Actualiza Android System WebView');
  assert.equal(shown.text, 'Este juego necesita una versión más nueva de Android System WebView.');
  await page.close();
});

test('a missing game script gets the files message at once, not after 8 s, and no update advice', async () => {
  const url = await packageServer('no-script', { change: (root) => fs.rmSync(path.join(root, 'assets', 'game', 'js', 'game.bundle.js')) });
  const { page, ms } = await openUntilError(url);
  const shown = await errorScreen(page);
  assert.deepEqual([shown.title, shown.text], [FILES_TITLE, FILES_TEXT]);
  assert.ok(ms < 2000, `the message came after ${ms} ms`);
  await page.close();
});

// Each screen's box against the viewport: a screen that shrinks to its content, or a dialog
// without its full-size backdrop, shows here. Measured once entrance animations (which
// scale) have run.
async function boxes(page, selectors) {
  await animationsSettled(page);
  return page.evaluate((sels) => sels.map((s) => {
    const el = document.querySelector(s);
    const r = el.getBoundingClientRect();
    return { s, x: r.x, y: r.y, w: r.width, h: r.height };
  }), selectors);
}

function fillsViewport(list, viewport, what) {
  for (const b of list) {
    assert.deepEqual([b.x, b.y, b.w, b.h], [0, 0, viewport.width, viewport.height], `${what}: ${b.s}`);
  }
}

const showOnly = (page, id) => page.evaluate((name) => {
  for (const s of document.querySelectorAll('.screen')) s.classList.toggle('active', s.id === name);
}, id);

test('every screen and the exit dialog with its backdrop fill the viewport, also as Chrome 57 reads the stylesheet', async () => {
  const shipped = await packageServer('layout-shipped');
  const floor = await packageServer('layout-floor', {
    change: async (root) => {
      const file = path.join(root, 'assets', 'game', 'css', 'pulsora.css');
      fs.writeFileSync(file, await cssAsFloorReadsIt(fs.readFileSync(file, 'utf8')));
    },
  });
  fs.mkdirSync(screenshotDir, { recursive: true });
  for (const [variant, url] of [['shipped', shipped], ['floor', floor]]) {
    for (const viewport of [{ width: 412, height: 860 }, { width: 800, height: 1280 }]) {
      const what = `${variant} ${viewport.width}x${viewport.height}`;
      const page = await browser.context.newPage();
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      await page.setViewportSize(viewport);
      await page.goto(url);
      // Pictures at the phone's size, for a person to look at.
      const shot = (name) => (viewport.width === 412
        ? page.screenshot({ path: path.join(screenshotDir, `layout-${variant}-${name}.png`) }) : null);

      await waitScreen(page, 'welcome');
      fillsViewport(await boxes(page, ['#stage', '#screen-welcome']), viewport, `${what} welcome`);
      await shot('welcome');

      // (the welcome screen moves on by itself after 3 s)
      await page.evaluate(() => document.getElementById('screen-welcome').click());
      await waitScreen(page, 'list');
      fillsViewport(await boxes(page, ['#screen-list']), viewport, `${what} list`);
      // The level buttons keep their spacing without flex gap: side by side, 8 px apart.
      const levels = await page.$$eval('button.level', (b) => b.map((x) => x.getBoundingClientRect()).map((r) => [r.left, r.right, r.top]));
      assert.equal(levels.length, 2);
      assert.ok(Math.abs(levels[1][0] - levels[0][1] - 8) < 0.1, `${what}: ${levels[1][0] - levels[0][1]} px between level buttons`);
      assert.equal(levels[1][2], levels[0][2], `${what}: level buttons on one row`);
      await shot('list');

      // The exit dialog over the list: backdrop over everything, box in the middle.
      await page.evaluate(() => window.pulsoraBack());
      fillsViewport(await boxes(page, ['#dialog-exit']), viewport, `${what} exit dialog backdrop`);
      const [box] = await boxes(page, ['.dialog-box']);
      assert.ok(Math.abs(box.x + box.w / 2 - viewport.width / 2) < 1 && Math.abs(box.y + box.h / 2 - viewport.height / 2) < 1,
        `${what}: the dialog sits in the middle, not at ${box.x},${box.y}`);
      assert.ok(Math.abs(box.w - Math.min(viewport.width * 0.86, 360)) < 0.1, `${what}: dialog width ${box.w}`);
      const dim = await page.$eval('#dialog-exit', (e) => getComputedStyle(e).backgroundColor);
      assert.match(dim, /^rgba\(3, 2, 12, 0\.\d+\)$/, `${what}: dimmed backdrop`);
      await shot('exit-dialog');
      await page.click('#dialog-exit-cancel');

      await page.click('button.level[data-song="0"][data-level="0"]');
      await waitScreen(page, 'play');
      await page.evaluate(() => window.pulsoraPause());
      fillsViewport(await boxes(page, ['#screen-play', '#play-canvas', '#play-pause-menu']), viewport, `${what} play`);
      await shot('play-paused');
      await page.click('#pause-resume');
      await page.evaluate(() => window.pulsoraTest.setTime(60000));
      await waitScreen(page, 'result');
      fillsViewport(await boxes(page, ['#screen-result']), viewport, `${what} result`);
      const [card] = await boxes(page, ['.result-card']);
      assert.ok(Math.abs(card.w - Math.min(viewport.width * 0.92, 420)) < 0.1, `${what}: result card width ${card.w}`);
      await shot('result');

      for (const name of ['loading', 'error']) {
        await showOnly(page, `screen-${name}`);
        fillsViewport(await boxes(page, [`#screen-${name}`]), viewport, `${what} ${name}`);
        await shot(name);
      }
      assert.deepEqual(errors, [], what);
      await page.close();
    }
  }
});
