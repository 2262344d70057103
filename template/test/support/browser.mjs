// Debian's chromium driven through playwright-core; no browser download.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const templateDir = path.resolve(here, '..', '..');
// The game as the template build ships it (modules joined into one script); run outside
// CTest, the source folder is bundled into a temporary copy the same way.
export const gameDir = process.env.PULSORA_GAME_DIR || bundledSourceCopy();

function bundledSourceCopy() {
  const source = path.join(templateDir, 'assets', 'game');
  const copy = fs.mkdtempSync(path.join(os.tmpdir(), 'pulsora-game-'));
  fs.cpSync(source, copy, { recursive: true });
  const run = spawnSync(process.execPath, [path.join(templateDir, 'tools', 'bundle-game.mjs'), copy], { encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`bundling the game failed: ${run.stderr}`);
  return copy;
}

export const CHROMIUM_FLAGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  // as the Android shell allows: media without a gesture, files reading files
  '--autoplay-policy=no-user-gesture-required', '--allow-file-access-from-files',
];

export async function launch({ viewport = { width: 412, height: 860 }, deviceScaleFactor = 2 } = {}) {
  const require = createRequire(path.join(templateDir, 'package.json'));
  let pw;
  try {
    pw = require('playwright-core');
  } catch {
    throw new Error('playwright-core is missing: run scripts/install-deps (npm install in template/)');
  }
  const executablePath = process.env.CHROMIUM || '/usr/bin/chromium';
  if (!fs.existsSync(executablePath)) throw new Error(`${executablePath} not found: run scripts/install-deps`);
  const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'pulsora-chromium-'));
  const context = await pw.chromium.launchPersistentContext(userDataDir, {
    executablePath, headless: true, args: CHROMIUM_FLAGS, viewport, deviceScaleFactor, hasTouch: true,
  });
  return {
    context,
    async close() {
      await context.close();
      fs.rmSync(userDataDir, { recursive: true, force: true });
    },
  };
}

// Copies the game beside generated package content:
// <root>/assets/game/..., <root>/assets/{musics.xml,...}, <root>/res/drawable*/...
export function layPackage(root, { files = {}, pictures = {} }) {
  fs.cpSync(gameDir, path.join(root, 'assets', 'game'), { recursive: true });
  for (const [name, data] of Object.entries(files)) fs.writeFileSync(path.join(root, 'assets', name), data);
  const where = {
    icon: 'res/drawable/icon.png', welcomelogo: 'res/drawable-mdpi/welcomelogo.png', ad_preload: 'res/drawable-mdpi/ad_preload.jpg',
    key: 'res/drawable-mdpi/key.png', piano: 'res/drawable-mdpi/piano.jpg', piano_down: 'res/drawable-mdpi/piano_down.jpg',
  };
  for (const [name, data] of Object.entries(pictures)) {
    const target = path.join(root, where[name]);
    fs.mkdirSync(path.dirname(target), { recursive: true });
    fs.writeFileSync(target, data);
  }
}

// Re-encodes PNG bytes as JPEG in the page, as the authoring tool stores .jpg pictures.
export async function toJpeg(page, pngBytes) {
  const b64 = await page.evaluate(async (src) => {
    const img = new Image();
    img.src = src;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.naturalWidth;
    c.height = img.naturalHeight;
    const g = c.getContext('2d');
    g.fillStyle = '#000';
    g.fillRect(0, 0, c.width, c.height);
    g.drawImage(img, 0, 0);
    return c.toDataURL('image/jpeg', 0.95).split(',')[1];
  }, `data:image/png;base64,${pngBytes.toString('base64')}`);
  return Buffer.from(b64, 'base64');
}

// Resolves when every finite animation on the page has run its course (entrance fades),
// so a picture shows the screen as the player sees it once it has come in.
export async function animationsSettled(page) {
  await page.evaluate(() => Promise.all(document.getAnimations()
    .filter((a) => a.effect && a.effect.getComputedTiming().endTime !== Infinity)
    .map((a) => a.finished.catch(() => {}))));
}

// What the play screen shows and how a test plays it: keys D F J K L are the lanes, and
// the test clock hook puts the song at the moment of a tap.
export const LANE_KEYS = ['KeyD', 'KeyF', 'KeyJ', 'KeyK', 'KeyL'];

export function canvasPixel(page, x, y) {
  return page.evaluate(([cx, cy]) => {
    const c = document.getElementById('play-canvas');
    const d = c.width / c.clientWidth;
    return Array.from(c.getContext('2d').getImageData(Math.round(cx * d), Math.round(cy * d), 1, 1).data).slice(0, 3);
  }, [x, y]);
}

export function near(actual, expected, tolerance, what) {
  const ok = actual.every((v, i) => Math.abs(v - expected[i]) <= tolerance);
  if (!ok) throw new Error(`${what}: got rgb(${actual}) expected about rgb(${expected})`);
}

// Waits for the game to show the named screen (welcome, list, play, result).
export const waitScreen = (page, name) => page.waitForFunction((n) => window.pulsoraTest && window.pulsoraTest.screen() === n, name, { timeout: 15000 });

export const hud = (page) => page.evaluate(() => ({
  score: document.getElementById('hud-score').textContent,
  combo: document.getElementById('hud-combo-box').hidden ? '' : document.getElementById('hud-combo').textContent,
  accuracy: document.getElementById('hud-accuracy').textContent,
  scoreLabel: document.getElementById('hud-score-label').textContent,
}));

export async function tapAt(page, lane, timeMs) {
  await page.evaluate((t) => window.pulsoraTest.setTime(t), timeMs);
  await page.keyboard.down(LANE_KEYS[lane]);
  await page.keyboard.up(LANE_KEYS[lane]);
}
