#!/usr/bin/env node
// Frame time of the game's play screen in headless Chromium, with about 30 notes on screen.
// Reference in the same run: the same screen with no notes, and the 60 fps frame budget.
// Usage: node bench/game_frame_time.mjs [seconds per measurement, default 6]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launch, layPackage, toJpeg, templateDir } from '../template/test/support/browser.mjs';
import { serve } from '../template/test/support/server.mjs';
import { wav, authorPictures, musicsXml, languageXml } from '../template/test/support/fixtures.mjs';

const seconds = Number(process.argv[2]) || 6;
const BUDGET_MS = 1000 / 60;

const quantile = (xs, q) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(q * (s.length - 1) + 0.5))];
};

async function measure(page, url, level) {
  await page.goto(url);
  await page.waitForFunction(() => window.pulsoraTest && window.pulsoraTest.screen() === 'welcome');
  await page.click('#welcome-start');
  await page.click(`button.level[data-song="0"][data-level="${level}"]`);
  await page.waitForFunction(() => window.pulsoraTest.screen() === 'play');
  await page.waitForFunction(() => window.pulsoraTest.songTime() > 2000, null, { timeout: 20000 });
  // Play along so hits, effects and combo updates are part of the load.
  await page.evaluate(() => {
    const keys = ['KeyD', 'KeyF', 'KeyJ', 'KeyK', 'KeyL'];
    const notes = window.pulsoraTest.notes();
    let next = 0;
    const bot = () => {
      if (window.pulsoraTest.screen() !== 'play') return;
      const t = window.pulsoraTest.songTime();
      while (next < notes.length && notes[next].time <= t) {
        const code = keys[notes[next].lane];
        window.dispatchEvent(new KeyboardEvent('keydown', { code }));
        window.dispatchEvent(new KeyboardEvent('keyup', { code }));
        next++;
      }
      requestAnimationFrame(bot);
    };
    requestAnimationFrame(bot);
  });
  await page.evaluate(() => window.pulsoraTest.clearFrames());
  await page.waitForTimeout(seconds * 1000);
  const frames = await page.evaluate(() => window.pulsoraTest.frames());
  await page.evaluate(() => window.pulsoraBack());
  const cost = frames.map((f) => f.ms);
  const intervals = frames.slice(1).map((f, i) => f.at - frames[i].at);
  return {
    frames: frames.length,
    notesOnScreen: quantile(frames.map((f) => f.drawn), 0.5),
    costMedian: quantile(cost, 0.5),
    costP95: quantile(cost, 0.95),
    intervalMedian: quantile(intervals, 0.5),
    intervalP95: quantile(intervals, 0.95),
    late: intervals.filter((x) => x > BUDGET_MS * 1.5).length / Math.max(1, intervals.length),
  };
}

async function main() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'pulsora-bench-'));
  const browser = await launch({ viewport: { width: 412, height: 860 }, deviceScaleFactor: 2 });
  try {
    const page = await browser.context.newPage();
    // The template's own pictures when they are there, else generated ones.
    const res = path.join(templateDir, 'res');
    const files = {
      icon: 'drawable/icon.png', welcomelogo: 'drawable-mdpi/welcomelogo.png', ad_preload: 'drawable-mdpi/ad_preload.jpg',
      key: 'drawable-mdpi/key.png', piano: 'drawable-mdpi/piano.jpg', piano_down: 'drawable-mdpi/piano_down.jpg',
    };
    let pics;
    if (Object.values(files).every((f) => fs.existsSync(path.join(res, f)))) {
      pics = Object.fromEntries(Object.entries(files).map(([k, f]) => [k, fs.readFileSync(path.join(res, f))]));
    } else {
      pics = authorPictures();
      for (const name of ['ad_preload', 'piano', 'piano_down']) pics[name] = await toJpeg(page, pics[name]);
    }
    // A note every 160 ms at 150 px/s keeps about 30 notes between the top and the bottom edge.
    const dense = Array.from({ length: 380 }, (_, i) => [2000 + i * 160, 1 + ((i * 7 + (i >> 3)) % 5)]);
    layPackage(work, {
      files: {
        'musics.xml': musicsXml({
          speed: 150,
          songs: [
            { name: 'Bench', file: 'music1.wav', icon: 'icon1.png', levels: [{ level: 10, dots: dense }, { level: 1, dots: [] }] },
          ],
        }),
        'language.xml': languageXml({}),
        'music1.wav': wav(seconds + 20),
        'icon1.png': authorPictures().icon,
      },
      pictures: pics,
    });
    const server = await serve(work);
    const url = `${server.url}/assets/game/index.html?test=1`;
    const reference = await measure(page, url, 1);
    const loaded = await measure(page, url, 0);
    // Again with the canvas rasterised inside each frame: the work figures then include drawing.
    const referenceDrawn = await measure(page, `${url}&flush=1`, 1);
    const loadedDrawn = await measure(page, `${url}&flush=1`, 0);
    await server.close();

    const f = (x) => x.toFixed(2);
    console.log(`play screen 412x860 CSS px at device pixel ratio 2, ${seconds} s per run`);
    for (const [name, r] of [['no notes (reference)', reference], ['notes on screen', loaded]]) {
      console.log(`${name}: ${r.frames} frames, ${r.notesOnScreen} notes drawn (median); `
        + `frame work median ${f(r.costMedian)} ms, p95 ${f(r.costP95)} ms; `
        + `frame interval median ${f(r.intervalMedian)} ms, p95 ${f(r.intervalP95)} ms, `
        + `${(r.late * 100).toFixed(1)} % of frames late`);
    }
    for (const [name, r] of [['no notes, rasterised (reference)', referenceDrawn], ['notes on screen, rasterised', loadedDrawn]]) {
      console.log(`${name}: ${r.frames} frames, ${r.notesOnScreen} notes drawn (median); `
        + `frame work with drawing median ${f(r.costMedian)} ms, p95 ${f(r.costP95)} ms`);
    }
    console.log(`ratio frame work with notes / without (rasterised): median ${f(loadedDrawn.costMedian / referenceDrawn.costMedian)}, `
      + `p95 ${f(loadedDrawn.costP95 / referenceDrawn.costP95)}`);
    console.log(`ratio frame work with drawing / 60 fps budget: median ${f(loadedDrawn.costMedian / BUDGET_MS)}, p95 ${f(loadedDrawn.costP95 / BUDGET_MS)}`);
    console.log(`ratio frame interval / 60 fps budget (${f(BUDGET_MS)} ms): median ${f(loaded.intervalMedian / BUDGET_MS)}, p95 ${f(loaded.intervalP95 / BUDGET_MS)}`);
    console.log(JSON.stringify({ reference, loaded, referenceDrawn, loadedDrawn, budgetMs: BUDGET_MS }));
  } finally {
    await browser.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(e.message);
  process.exit(1);
});
