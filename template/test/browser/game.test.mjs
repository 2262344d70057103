// The game in headless Chromium, served like an installed package.
import test, { before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { launch, layPackage, toJpeg, animationsSettled, LANE_KEYS, canvasPixel, near, hud, tapAt, waitScreen } from '../support/browser.mjs';
import { serve } from '../support/server.mjs';
import { wav, png, authorPictures, AUTHOR_COLORS, musicsXml, languageXml } from '../support/fixtures.mjs';

const screenshotDir = process.env.PULSORA_SCREENSHOT_DIR || path.join(os.tmpdir(), 'pulsora-screenshots');

// Level used for the scored run: note times in ms and positions 1..5.
const SCORED = [[500, 1], [900, 2], [1300, 3], [1700, 4], [2100, 5], [2500, 3], [2900, 2], [3300, 1]];
// Busy level for the picture of the play screen.
const BUSY = Array.from({ length: 48 }, (_, i) => [400 + i * 120, 1 + ((i * 3 + (i >> 2)) % 5)]);

const SPANISH = {
  exit: 'Salir', wantExit: '¿Quieres salir del juego?', ok: 'Aceptar', cancel: 'Cancelar', song: 'Canción',
  time: 'Tiempo', difficult: 'Dificultad', record: '', combo: 'Racha', accuracy: 'Precisión', fraction: 'Puntuación',
};

function songsFixture() {
  return [
    { name: 'Café Nocturne', file: 'music1.wav', icon: 'icon1.png', levels: [{ level: 3, dots: SCORED }, { level: 8, dots: BUSY }] },
    { name: 'Rock & Roll', file: 'music2.wav', icon: 'icon2.png', levels: [{ level: 10, dots: [[2500, 3]] }] },
    { name: 'Broken Tune', file: 'music3.wma', icon: 'icon3.png', levels: [{ level: 2, dots: [[1000, 1]] }] },
    { name: 'No Levels Yet', file: 'music4.wav', icon: 'icon4.png', levels: [] },
  ];
}

let browser;
let work;
let jpegPictures;
const servers = [];

before(async () => {
  browser = await launch();
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'pulsora-game-'));
  const page = await browser.context.newPage();
  const pics = authorPictures();
  jpegPictures = { ...pics };
  for (const name of ['ad_preload', 'piano', 'piano_down']) jpegPictures[name] = await toJpeg(page, pics[name]);
  await page.close();
});

after(async () => {
  for (const s of servers) await s.close();
  if (browser) await browser.close();
  if (work) fs.rmSync(work, { recursive: true, force: true });
});

function songIcon(rgb) {
  return png(64, 64, (x, y) => (Math.hypot(x - 32, y - 32) < 26 ? rgb : rgb.map((v) => v >> 2)));
}

// A folder laid out like a built package; `files` override the generated content.
async function packageServer(name, { config = {}, files = {}, texts = SPANISH, pictures = jpegPictures } = {}) {
  const root = path.join(work, name);
  layPackage(root, {
    files: {
      'musics.xml': musicsXml({ speed: 300, ...config, songs: songsFixture() }, { bom: true }),
      'language.xml': languageXml(texts),
      'music1.wav': wav(4),
      'music2.wav': wav(3),
      'music3.wma': Buffer.from('0&\u00b2u\u008ef\u00cf\u0011 not really a WMA file'),
      'icon1.png': songIcon([255, 120, 200]),
      'icon2.png': songIcon([90, 200, 255]),
      'icon3.png': songIcon([160, 255, 120]),
      'icon4.png': songIcon([200, 200, 200]),
      ...files,
    },
    pictures,
  });
  const s = await serve(root);
  servers.push(s);
  return { root, url: `${s.url}/assets/game/index.html?test=1` };
}

async function openGame(url, init) {
  const page = await browser.context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  if (init) await page.addInitScript(init);
  await page.goto(url);
  return { page, errors };
}

async function startLevel(page, song, level) {
  await waitScreen(page, 'list');
  await page.click(`button.level[data-song="${song}"][data-level="${level}"]`);
  await waitScreen(page, 'play');
}

// Centre pixel of an <img>'s picture, as decoded.
function imagePixel(page, selector) {
  return page.$eval(selector, (img) => {
    const c = document.createElement('canvas');
    c.width = img.naturalWidth;
    c.height = img.naturalHeight;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    return { w: img.naturalWidth, h: img.naturalHeight, rgb: Array.from(g.getImageData(c.width >> 1, c.height >> 1, 1, 1).data).slice(0, 3) };
  });
}

test('a played level: judgement, score, combo and accuracy shown, record kept', async () => {
  const { url } = await packageServer('scored');
  const { page, errors } = await openGame(url);

  await waitScreen(page, 'welcome');
  const logo = await imagePixel(page, '#welcome-logo');
  assert.deepEqual([logo.w, logo.h], [320, 128], 'the author\'s welcome logo, not the template\'s');
  near(logo.rgb, AUTHOR_COLORS.welcomelogo, 12, 'welcome logo');
  await page.click('#welcome-start');

  await waitScreen(page, 'list');
  const list = await page.$$eval('.song', (cards) => cards.map((c) => ({
    name: c.querySelector('.song-name').textContent,
    levels: Array.from(c.querySelectorAll('.level')).map((b) => ({
      full: b.querySelectorAll('.star.full').length,
      half: b.querySelectorAll('.star.half').length,
      record: b.querySelector('.level-record').textContent,
    })),
    icon: c.querySelector('.song-icon').getAttribute('src'),
  })));
  assert.deepEqual(list.map((s) => s.name), ['Café Nocturne', 'Rock & Roll', 'Broken Tune']);
  assert.deepEqual(list[0].levels.map((l) => [l.full, l.half]), [[1, 1], [4, 0]]);
  assert.deepEqual(list[1].levels.map((l) => [l.full, l.half]), [[5, 0]]);
  assert.equal(list[0].icon, '../icon1.png');
  assert.equal(list[0].levels[0].record, 'Record –', 'empty record text falls back to English');
  assert.equal(await page.textContent('#legend-song'), 'Canción');
  // The list comes in with a short fade; once it has, nothing is left dimmed.
  await animationsSettled(page);
  const opacities = await page.$$eval('#screen-list, #screen-list .song', (els) => els.map((e) => getComputedStyle(e).opacity));
  assert.deepEqual([...new Set(opacities)], ['1']);
  fs.mkdirSync(screenshotDir, { recursive: true });
  await page.screenshot({ path: path.join(screenshotDir, 'list.png') });

  await startLevel(page, 0, 0);
  assert.equal(await page.evaluate(() => window.pulsoraTest.clockMode()), 'webaudio');
  assert.equal((await hud(page)).scoreLabel, 'Puntuación');

  // perfect, perfect, perfect, great, great, good, (missed), perfect
  const offsets = [0, 20, -40, 60, -85, 130, null, 0];
  for (let i = 0; i < SCORED.length; i++) {
    if (offsets[i] === null) continue;
    const [time, position] = SCORED[i];
    await tapAt(page, position - 1, time + offsets[i]);
    if (i === 3) {
      const mid = await hud(page);
      assert.deepEqual([mid.score, mid.combo, mid.accuracy], ['3,700', '4', '92.50%']);
    }
  }
  const grades = await page.evaluate(() => window.pulsoraTest.notes().map((n) => n.grade));
  assert.deepEqual(grades, ['perfect', 'perfect', 'perfect', 'great', 'great', 'good', 'miss', 'perfect']);
  const shown = await hud(page);
  // 4 perfect (1000) + 2 great (700) + 1 good (400); accuracy (4 + 1.4 + 0.4) / 8
  assert.deepEqual([shown.score, shown.combo, shown.accuracy], ['5,800', '', '72.50%']);

  await page.evaluate(() => window.pulsoraTest.setTime(60000));
  await waitScreen(page, 'result');
  const result = await page.evaluate(() => Object.fromEntries(['rank', 'score', 'combo', 'accuracy', 'record', 'perfect', 'great', 'good', 'miss']
    .map((k) => [k, document.getElementById(`result-${k}`).textContent])));
  assert.deepEqual(result, { rank: 'C', score: '5,800', combo: '6', accuracy: '72.50%', record: '5,800', perfect: '4', great: '2', good: '1', miss: '1' });
  assert.equal(await page.isVisible('#result-newrecord'), true);
  await animationsSettled(page);
  await page.screenshot({ path: path.join(screenshotDir, 'result.png') });
  await page.click('#result-ok');
  await waitScreen(page, 'list');
  assert.equal(await page.textContent('button.level[data-song="0"][data-level="0"] .level-record'), 'Record 5,800');

  // Played again worse: the record stays and is not announced as new.
  await startLevel(page, 0, 0);
  await page.evaluate(() => window.pulsoraTest.setTime(60000));
  await waitScreen(page, 'result');
  assert.equal(await page.textContent('#result-score'), '0');
  assert.equal(await page.textContent('#result-record'), '5,800');
  assert.equal(await page.isVisible('#result-newrecord'), false);
  assert.deepEqual(errors, []);
  await page.close();
});

test('the play screen draws the author\'s keys and notes; touch and multi-touch hit lanes', async () => {
  const { url } = await packageServer('pictures');
  const { page, errors } = await openGame(url);
  await page.click('#welcome-start');
  await startLevel(page, 0, 1);
  const L = await page.evaluate(() => window.pulsoraTest.layout());
  const laneX = (lane) => L.fieldX + (lane + 0.5) * L.laneW;
  const keyY = L.hitY + L.keyH / 2;

  // Freeze at a moment with notes on screen; note i is at hitY - (time - t) * speed / 1000.
  const t = 1000;
  await page.evaluate((ms) => window.pulsoraTest.setTime(ms), t);
  await page.waitForTimeout(100);
  const [noteTime, notePos] = BUSY.find(([time]) => time > t + 400);
  const noteY = L.hitY - ((noteTime - t) * 300) / 1000;
  near(await canvasPixel(page, laneX(notePos - 1), noteY), AUTHOR_COLORS.key, 60, 'falling note');
  for (let lane = 0; lane < 5; lane++) near(await canvasPixel(page, laneX(lane), keyY), AUTHOR_COLORS.piano, 40, `key ${lane} at rest`);

  // Two fingers down on lanes 1 and 3: both keys show pressed, the others stay at rest.
  const cdp = await browser.context.newCDPSession(page);
  const point = (lane, id) => ({ x: laneX(lane), y: L.hitY - 40, id });
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [point(1, 1)] });
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [point(1, 1), point(3, 2)] });
  await page.waitForTimeout(120);
  near(await canvasPixel(page, laneX(1), keyY), AUTHOR_COLORS.piano_down, 40, 'lane 1 pressed');
  near(await canvasPixel(page, laneX(3), keyY), AUTHOR_COLORS.piano_down, 40, 'lane 3 pressed');
  near(await canvasPixel(page, laneX(2), keyY), AUTHOR_COLORS.piano, 40, 'lane 2 at rest');
  fs.mkdirSync(screenshotDir, { recursive: true });
  await page.screenshot({ path: path.join(screenshotDir, 'play.png') });
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await page.waitForTimeout(80);
  near(await canvasPixel(page, laneX(1), keyY), AUTHOR_COLORS.piano, 40, 'lane 1 released');

  // A touch on the lane of a note at its time is judged like a key.
  const target = BUSY.findIndex(([time]) => time > 2000);
  const [time, position] = BUSY[target];
  await page.evaluate((ms) => window.pulsoraTest.setTime(ms), time);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [point(position - 1, 5)] });
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  const grade = await page.evaluate((i) => window.pulsoraTest.notes()[i].grade, target);
  assert.equal(grade, 'perfect');

  // And so is a mouse click, 60 ms late.
  const [mouseTime, mousePos] = BUSY[target + 1];
  await page.evaluate((ms) => window.pulsoraTest.setTime(ms), mouseTime + 60);
  await page.mouse.move(laneX(mousePos - 1), L.hitY - 200);
  await page.mouse.down();
  await page.mouse.up();
  assert.equal(await page.evaluate((i) => window.pulsoraTest.notes()[i].grade, target + 1), 'great');
  assert.deepEqual(errors, []);
  await page.close();
});

test('the song clock follows the music in real time, pauses and resumes', async () => {
  const { url } = await packageServer('clock');
  for (const mode of ['webaudio', 'media']) {
    const { page, errors } = await openGame(mode === 'media' ? `${url}&audio=media` : url);
    await page.click('#welcome-start');
    await startLevel(page, 1, 0);
    assert.equal(await page.evaluate(() => window.pulsoraTest.clockMode()), mode);
    assert.ok(await page.evaluate(() => window.pulsoraTest.songTime()) < 0, 'a lead-in before the song');
    await page.waitForFunction(() => window.pulsoraTest.songTime() > 200, null, { timeout: 10000 });
    // The game's clock is the audio's own clock less the output latency, whatever the machine's load.
    const samples = await page.evaluate(async () => {
      const out = [];
      for (let i = 0; i < 8; i++) {
        await new Promise((r) => setTimeout(r, 100));
        out.push([window.pulsoraTest.songTime(), window.pulsoraTest.sourceTime(), performance.now()]);
      }
      return out;
    });
    for (const [song, source] of samples) {
      // The media clock is smoothed between the element's reports and may lead it a little,
      // never by more than the smoother's hold while the element stalls.
      const lead = mode === 'media' ? 251 : 1;
      assert.ok(song <= source + lead && source - song < 120, `${mode}: song time ${song} against audio clock ${source}`);
    }
    const first = samples[0];
    const last = samples[samples.length - 1];
    const rate = (last[0] - first[0]) / (last[2] - first[2]);
    assert.ok(rate > 0.25 && rate < 1.1, `${mode}: song time ran at ${rate} of real time`);

    await page.evaluate(() => window.pulsoraPause());
    const frozen = await page.evaluate(async () => {
      await new Promise((r) => setTimeout(r, 150));
      const a = window.pulsoraTest.songTime();
      await new Promise((r) => setTimeout(r, 400));
      return [a, window.pulsoraTest.songTime()];
    });
    assert.equal(frozen[0], frozen[1], `${mode}: paused clock stands still`);
    assert.equal(await page.isVisible('#play-pause-menu'), true);
    await page.evaluate(() => window.pulsoraResume());
    assert.equal(await page.isVisible('#play-pause-menu'), true, 'stays paused until the player continues');
    await page.click('#pause-resume');
    await page.waitForFunction((f) => window.pulsoraTest.songTime() > f + 100, frozen[1], { timeout: 5000 });

    // One note played in real time: pressed when the clock says it is due.
    if (mode === 'webaudio') {
      const g = await page.evaluate(async (code) => {
        while (window.pulsoraTest.songTime() < 2490) await new Promise((r) => requestAnimationFrame(r));
        window.dispatchEvent(new KeyboardEvent('keydown', { code }));
        window.dispatchEvent(new KeyboardEvent('keyup', { code }));
        return window.pulsoraTest.notes()[0].grade;
      }, LANE_KEYS[2]);
      assert.ok(['perfect', 'great', 'good'].includes(g), `real-time tap judged ${g}`);
    }
    assert.deepEqual(errors, []);
    await page.close();
  }
});

test('a song the decoder refuses plays through the media element', async () => {
  const { url } = await packageServer('fallback');
  // As a WebView does with a WMA file: decoding fails, the media element can still play it.
  const init = `AudioContext.prototype.decodeAudioData = function (data, ok, fail) {
    const e = new DOMException('Unable to decode audio data', 'EncodingError');
    if (fail) setTimeout(() => fail(e));
    return Promise.reject(e);
  };`;
  const { page, errors } = await openGame(url, init);
  await page.click('#welcome-start');
  await startLevel(page, 1, 0);
  assert.equal(await page.evaluate(() => window.pulsoraTest.clockMode()), 'media');
  await page.waitForFunction(() => window.pulsoraTest.songTime() > 300, null, { timeout: 10000 });
  assert.deepEqual(errors, []);
  await page.close();
});

test('music that cannot be played leaves the player on the song list with a message', async () => {
  const { url } = await packageServer('badmusic');
  const { page } = await openGame(url);
  await page.click('#welcome-start');
  await waitScreen(page, 'list');
  await page.click('button.level[data-song="2"][data-level="0"]');
  await page.waitForSelector('#toast:not([hidden])', { timeout: 20000 });
  assert.equal(await page.evaluate(() => window.pulsoraTest.screen()), 'list');
  assert.match(await page.textContent('#toast'), /Broken Tune: the music file cannot be played/);
  await page.close();
});

test('a missing or broken musics.xml shows an error screen', async () => {
  const cases = [
    ['missing', null, /musics.xml is missing/],
    ['broken', '<?xml version="1.0"?><musics line="5"><config>', /musics.xml is damaged: .*not closed/],
    ['foreign', '<project/>', /musics.xml is damaged: .*"project" instead of "musics"/],
  ];
  for (const [name, content, reason] of cases) {
    const { root, url } = await packageServer(`error-${name}`);
    const file = path.join(root, 'assets', 'musics.xml');
    if (content === null) fs.rmSync(file); else fs.writeFileSync(file, content);
    const { page, errors } = await openGame(url);
    await waitScreen(page, 'error');
    assert.equal(await page.isVisible('#screen-error'), true, name);
    assert.match(await page.textContent('#error-text'), reason, name);
    assert.equal(await page.textContent('#error-title'), 'The songs could not be loaded');
    assert.deepEqual(errors, [], name);
    await page.close();
  }
});

test('with the Android host: its pictures, ad link, back key and exit', async () => {
  const { url } = await packageServer('host', { config: { adUrl: 'https://example.org/promo', adPosition: 'top', publishId: 'pub-123' } });
  const hostLogo = png(200, 100, () => [20, 220, 120]).toString('base64');
  const hostAd = png(320, 50, () => [200, 40, 40]).toString('base64');
  const init = `window.__calls = [];
    window.PulsoraHost = {
      picture(name) {
        window.__calls.push(['picture', name]);
        return { welcomelogo: 'data:image/png;base64,${hostLogo}', ad_preload: 'data:image/png;base64,${hostAd}' }[name] || '';
      },
      openUrl(u) { window.__calls.push(['openUrl', u]); },
      exit() { window.__calls.push(['exit']); },
    };`;
  const page = await browser.context.newPage();
  const errors = [];
  const packageFiles = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('request', (r) => { if (/\/res\//.test(r.url())) packageFiles.push(r.url()); });
  await page.addInitScript(init);
  await page.goto(url);
  await waitScreen(page, 'welcome');
  const logo = await imagePixel(page, '#welcome-logo');
  assert.deepEqual([logo.w, logo.h], [200, 100]);
  near(logo.rgb, [20, 220, 120], 4, 'logo given by the host');
  const ad = await imagePixel(page, '#ad-top img');
  near(ad.rgb, [200, 40, 40], 4, 'ad bar picture given by the host');
  assert.equal(await page.isVisible('#ad-bottom'), false);
  // On a phone res/ is no folder beside the page: pictures the host does not give are
  // drawn by the game, never looked for as files.
  assert.deepEqual(packageFiles, []);
  assert.equal(await page.isVisible('#welcome-icon'), false);

  await page.click('#ad-top');
  await page.evaluate(() => window.pulsoraBack());
  assert.equal(await page.textContent('#dialog-exit-text'), '¿Quieres salir del juego?');
  assert.deepEqual(await page.$$eval('.dialog-buttons button', (b) => b.map((x) => x.textContent)), ['Cancelar', 'Aceptar']);
  await page.click('#dialog-exit-cancel');
  assert.equal(await page.isVisible('#dialog-exit'), false);
  await page.evaluate(() => window.pulsoraBack());
  await page.click('#dialog-exit-ok');
  const calls = await page.evaluate(() => window.__calls.filter((c) => c[0] !== 'picture'));
  assert.deepEqual(calls, [['openUrl', 'https://example.org/promo'], ['exit']]);
  const asked = await page.evaluate(() => window.__calls.filter((c) => c[0] === 'picture').map((c) => c[1]).sort());
  assert.deepEqual(asked, ['ad_preload', 'icon', 'key', 'piano', 'piano_down', 'welcomelogo']);
  assert.deepEqual(errors, []);
  await page.close();
});

test('back during play pauses the song; cancel plays on', async () => {
  const { url } = await packageServer('backplay', { texts: {} });
  const { page } = await openGame(url);
  await page.click('#welcome-start');
  await startLevel(page, 1, 0);
  await page.waitForFunction(() => window.pulsoraTest.songTime() > 100, null, { timeout: 10000 });
  await page.keyboard.press('Escape');
  assert.equal(await page.textContent('#dialog-exit-text'), 'Do you want to exit game?');
  const a = await page.evaluate(() => window.pulsoraTest.songTime());
  await page.waitForTimeout(300);
  assert.equal(await page.evaluate(() => window.pulsoraTest.songTime()), a);
  await page.click('#dialog-exit-cancel');
  await page.waitForFunction((f) => window.pulsoraTest.songTime() > f + 100, a, { timeout: 5000 });
  await page.close();
});

test('without any pictures in the package the game draws its own', async () => {
  const { url } = await packageServer('nopictures', { pictures: {} });
  const { page, errors } = await openGame(url);
  await waitScreen(page, 'welcome');
  assert.equal(await page.isVisible('#welcome-logo'), false);
  await page.click('#welcome-start');
  await startLevel(page, 0, 0);
  const L = await page.evaluate(() => window.pulsoraTest.layout());
  await tapAt(page, SCORED[0][1] - 1, SCORED[0][0]);
  assert.equal(await page.evaluate(() => window.pulsoraTest.notes()[0].grade), 'perfect');
  await page.evaluate(() => window.pulsoraTest.setTime(1500));
  await page.waitForTimeout(100);
  // the drawn key at rest is the built-in dark key, not empty background
  const key = await canvasPixel(page, L.fieldX + L.laneW / 2, L.hitY + L.keyH / 2);
  near(key, [32, 35, 65], 16, 'built-in key');
  assert.deepEqual(errors, []);
  await page.close();
});

test('opened from files as the WebView does', async () => {
  const { root } = await packageServer('files');
  const { page, errors } = await openGame(`${pathToFileURL(path.join(root, 'assets', 'game', 'index.html')).href}?test=1`);
  await waitScreen(page, 'welcome');
  near((await imagePixel(page, '#welcome-logo')).rgb, AUTHOR_COLORS.welcomelogo, 12, 'logo from res/');
  await page.click('#welcome-start');
  await startLevel(page, 0, 0);
  assert.equal(await page.evaluate(() => window.pulsoraTest.clockMode()), 'webaudio');
  assert.equal(await page.textContent('#hud-score-label'), 'Puntuación');
  assert.deepEqual(errors, []);
  await page.close();
});
