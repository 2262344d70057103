// "Try the game": tunorama-build --preview writes a fixture project's game and serves it;
// headless Chromium plays it, and raw requests probe what the server gives away.
import test, { before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { spawn } from 'node:child_process';
import { launch, tapAt, waitScreen } from '../support/browser.mjs';
import { wav, png } from '../support/fixtures.mjs';

const binDir = process.env.TUNORAMA_BIN_DIR;
const tool = binDir && path.join(binDir, 'tunorama-build');

// Dots in seconds and lanes 0..4, as the project file keeps them.
const FIRST = [[0.5, 0], [0.9, 1], [1.3, 2], [1.7, 3]];
const SECOND = [[0.6, 4], [1.0, 3]];
const THIRD = [[0.4, 2], [0.8, 0], [1.2, 4]];
const SONGS = [
  { name: 'Morning Café', file: 'morning.wav', icon: 'morning.png', levels: [{ level: 3, dots: FIRST }, { level: 8, dots: SECOND }] },
  { name: 'Not Ready Yet', file: 'draft.wav', icon: 'draft.png', levels: [] },
  { name: 'Night Drive', file: 'night.wav', icon: 'night.png', levels: [{ level: 10, dots: THIRD }] },
];

let work;
let browser;

const attr = (s) => String(s).replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;');
const cdata = (s) => `<![CDATA[${s}]]>`;

// A project file with its songs and pictures in `dir`; `missing` names song files left out.
function writeProject(dir, songs, { missing = [] } = {}) {
  fs.mkdirSync(dir, { recursive: true });
  let musics = '';
  for (const s of songs) {
    if (!missing.includes(s.file)) fs.writeFileSync(path.join(dir, s.file), wav(3));
    fs.writeFileSync(path.join(dir, s.icon), png(32, 32, () => [200, 90, 40]));
    musics += `<music musicName="${attr(s.name)}" musicFile="${attr(path.join(dir, s.file))}" musicIcon="${attr(path.join(dir, s.icon))}">`;
    for (const l of s.levels) {
      musics += `<rhythm level="${l.level}">${l.dots.map(([t, p]) => `<point flag="1" time="${t.toFixed(1)}" position="${p}"/>`).join('')}</rhythm>`;
    }
    musics += '</music>';
  }
  const config = { ApplicationName: 'Preview Fixture', VersionCode: 1, VersionName: '1.0', packageName: 'fixture', PackagePrefix: 'com.example.games', ApplicationType: 0 };
  const file = path.join(dir, 'Project.xml');
  fs.writeFileSync(file, `<?xml version="1.0" encoding="utf-8"?><project><config>${Object.entries(config).map(([k, v]) => `<${k}>${cdata(v)}</${k}>`).join('')}</config><musics>${musics}</musics></project>`);
  return file;
}

function writeConfig(dir) {
  const file = path.join(dir, 'Config.xml');
  const values = { speed: 300, lng_Song: 'Canción', lng_Fraction: 'Puntos', lng_Difficult: 'Dificultad' };
  fs.writeFileSync(file, `<?xml version="1.0" encoding="utf-8"?><Configs>${Object.entries(values).map(([k, v]) => `<${k}>${cdata(v)}</${k}>`).join('')}</Configs>`);
  return file;
}

// Runs tunorama-build --preview with a temporary folder of its own; resolves once it has
// printed the address (or ended). stop() interrupts it and reports how it ended.
function startPreview(project, { config, port, signal = 'SIGINT', tmp = fs.mkdtempSync(path.join(work, 'tmp-')) } = {}) {
  const args = ['--preview', project];
  if (config) args.push('--config', config);
  if (port !== undefined) args.push('--port', String(port));
  const child = spawn(tool, args, { env: { ...process.env, TMPDIR: tmp }, stdio: ['ignore', 'pipe', 'pipe'] });
  let stdout = '';
  let stderr = '';
  const exited = new Promise((resolve) => child.on('exit', (code, sig) => resolve({ code, signal: sig })));
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => { child.kill('SIGKILL'); reject(new Error(`no address within 60 s:\n${stdout}\n${stderr}`)); }, 60000);
    const result = (url) => ({
      url, tmp, stdout: () => stdout, stderr: () => stderr, exited,
      previewRoot: path.join(tmp, 'vexlo', 'Tunorama', 'Preview'),
      async stop() {
        child.kill(signal);
        return exited;
      },
    });
    child.stdout.on('data', (d) => {
      stdout += d;
      const line = stdout.split('\n').find((l) => l.startsWith('http://127.0.0.1:'));
      if (line) { clearTimeout(timer); resolve(result(line.trim())); }
    });
    child.stderr.on('data', (d) => { stderr += d; });
    exited.then(() => { clearTimeout(timer); resolve(result(null)); });
  });
}

// One request exactly as written (no client tidies "..") on `host`; bounded by a timeout.
function rawGet(port, target, { headers = {}, host = '127.0.0.1' } = {}) {
  return new Promise((resolve, reject) => {
    const socket = net.connect({ host, port });
    const chunks = [];
    socket.setTimeout(5000, () => socket.destroy(new Error(`no answer for ${target}`)));
    socket.on('connect', () => {
      const extra = Object.entries(headers).map(([k, v]) => `${k}: ${v}\r\n`).join('');
      socket.write(`GET ${target} HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nConnection: close\r\n${extra}\r\n`);
    });
    socket.on('data', (d) => {
      chunks.push(d);
      const all = Buffer.concat(chunks);
      const end = all.indexOf('\r\n\r\n');
      if (end < 0) return;
      const head = all.subarray(0, end).toString('latin1').split('\r\n');
      const fields = Object.fromEntries(head.slice(1).map((l) => [l.slice(0, l.indexOf(':')).toLowerCase(), l.slice(l.indexOf(':') + 1).trim()]));
      const length = Number(fields['content-length'] || 0);
      if (all.length - end - 4 >= length) {
        socket.destroy();
        resolve({ status: Number(head[0].split(' ')[1]), headers: fields, body: all.subarray(end + 4, end + 4 + length) });
      }
    });
    socket.on('error', reject);
  });
}

// The served address with the game's test hook switched on, before any "#".
const withTestHook = (url) => url.replace('index.html', 'index.html?test=1');

before(async () => {
  assert.ok(tool && fs.existsSync(tool), `tunorama-build not found in ${binDir}: build the program first`);
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'tunorama-preview-'));
  browser = await launch();
});

after(async () => {
  if (browser) await browser.close();
  if (work) fs.rmSync(work, { recursive: true, force: true });
});

test('the served preview lists the songs with their stars, plays a level, and the level link opens it', async () => {
  const dir = path.join(work, 'play');
  const preview = await startPreview(writeProject(dir, SONGS), { config: writeConfig(dir) });
  assert.ok(preview.url, `no address printed:\n${preview.stdout()}\n${preview.stderr()}`);
  assert.match(preview.stdout(), /Writing the songs and pictures of the game/);
  try {
    let page = await browser.context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(withTestHook(preview.url));
    await waitScreen(page, 'welcome');
    await page.click('#welcome-start');
    await waitScreen(page, 'list');
    const list = await page.$$eval('.song', (cards) => cards.map((c) => ({
      name: c.querySelector('.song-name').textContent,
      stars: Array.from(c.querySelectorAll('.level')).map((b) => [b.querySelectorAll('.star.full').length, b.querySelectorAll('.star.half').length]),
    })));
    assert.deepEqual(list, [
      { name: 'Morning Café', stars: [[1, 1], [4, 0]] },
      { name: 'Night Drive', stars: [[5, 0]] },
    ]);
    assert.equal(await page.textContent('#legend-song'), 'Canción');

    await page.click('button.level[data-song="0"][data-level="0"]');
    await waitScreen(page, 'play');
    assert.equal(await page.evaluate(() => window.pulsoraTest.config().speed), 300);
    // on time, 20 ms late, 85 ms early (great), 130 ms late (good)
    const offsets = [0, 20, -85, 130];
    for (let i = 0; i < FIRST.length; i++) await tapAt(page, FIRST[i][1], FIRST[i][0] * 1000 + offsets[i]);
    const grades = await page.evaluate(() => window.pulsoraTest.notes().map((n) => n.grade));
    assert.deepEqual(grades, ['perfect', 'perfect', 'great', 'good']);
    assert.equal(await page.textContent('#hud-score'), '3,100');

    await page.close();

    // The link to the song listed second (the song without levels is not listed), opened
    // as the window's "Try this level" opens it: a fresh page at that address.
    page = await browser.context.newPage();
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(`${withTestHook(preview.url)}#song=2&level=1`);
    await waitScreen(page, 'play');
    const notes = await page.evaluate(() => window.pulsoraTest.notes().map((n) => [n.time, n.lane]));
    assert.deepEqual(notes, THIRD.map(([t, lane]) => [Math.round(t * 1000), lane]));
    // It waits for the player: the pause menu is up with its continue button ready.
    assert.equal(await page.isVisible('#play-pause-menu'), true);
    await page.click('#pause-resume');
    assert.equal(await page.isVisible('#play-pause-menu'), false);
    await tapAt(page, THIRD[0][1], THIRD[0][0] * 1000);
    assert.deepEqual(await page.evaluate(() => window.pulsoraTest.notes().map((n) => n.grade)), ['perfect', null, null]);

    // Another level through the address alone.
    await page.evaluate(() => { location.hash = 'song=1&level=2'; });
    await page.waitForFunction(() => window.pulsoraTest.notes().length === 2, null, { timeout: 15000 });
    assert.deepEqual(await page.evaluate(() => window.pulsoraTest.notes().map((n) => n.time)), SECOND.map(([t]) => Math.round(t * 1000)));

    await page.close();

    // A link to no level opens the game as usual.
    page = await browser.context.newPage();
    await page.goto(`${withTestHook(preview.url)}#song=3&level=1`);
    await waitScreen(page, 'welcome');
    await page.close();
    assert.deepEqual(errors, []);
  } finally {
    const end = await preview.stop();
    assert.deepEqual(end, { code: 0, signal: null }, 'SIGINT ends it cleanly');
  }
  assert.deepEqual(fs.readdirSync(preview.previewRoot), [], 'the preview folder goes when serving ends');
});

test('refused addresses get 404 and nothing outside the preview folder', async () => {
  const dir = path.join(work, 'refuse');
  const secret = `secret ${Math.random()}`;
  const preview = await startPreview(writeProject(dir, SONGS), { signal: 'SIGTERM' });
  assert.ok(preview.url, preview.stderr());
  try {
    const { port, pathname } = new URL(preview.url);
    const token = pathname.split('/')[1];
    // A file and a folder outside, and links to them inside the served game.
    fs.writeFileSync(path.join(preview.tmp, 'outside.txt'), secret);
    fs.mkdirSync(path.join(preview.tmp, 'outdir'));
    fs.writeFileSync(path.join(preview.tmp, 'outdir', 'inner.txt'), secret);
    const [runFolder] = fs.readdirSync(preview.previewRoot);
    const gameFolders = fs.readdirSync(path.join(preview.previewRoot, runFolder));
    assert.equal(gameFolders.length, 1);
    const assets = path.join(preview.previewRoot, runFolder, gameFolders[0], 'assets');
    fs.symlinkSync(path.join(preview.tmp, 'outside.txt'), path.join(assets, 'link.txt'));
    fs.symlinkSync(path.join(preview.tmp, 'outdir'), path.join(assets, 'linkdir'));
    // How deep the temporary folder lies below the served folder, in "..".
    const up = path.relative(path.join(assets, 'game'), preview.tmp).split(path.sep).length;
    const dots = (s) => Array(up).fill(s).join('/');

    const ok = await rawGet(port, `/${token}/assets/musics.xml`);
    assert.equal(ok.status, 200);
    const refused = [
      '/assets/game/index.html',
      `/${token.slice(0, -1)}x/assets/game/index.html`,
      `/${token}`,
      `/${token}/`,
      `/${token}/assets/`,
      `/${token}/assets/game`,
      `/${token}/assets/game/../musics.xml`,
      `/${token}/assets/game/${dots('..')}/outside.txt`,
      `/${token}/assets/game/${dots('%2e%2e')}/outside.txt`,
      `/${token}/assets/game/${dots('%2E%2E')}/outside.txt`,
      `/${token}/assets/game/${dots('..').replace(/\//g, '%2f')}%2foutside.txt`,
      `/${token}/%2e%2e/${dots('%2e%2e')}/outside.txt`,
      `/${token}/assets/link.txt`,
      `/${token}/assets/linkdir/inner.txt`,
      `/${token}/assets/linkdir/`,
      `/../${token}/assets/musics.xml`,
    ];
    for (const target of refused) {
      const r = await rawGet(port, target);
      assert.equal(r.status, 404, target);
      assert.ok(!r.body.toString('latin1').includes('secret'), target);
    }
  } finally {
    assert.deepEqual(await preview.stop(), { code: 0, signal: null }, 'SIGTERM ends it cleanly');
  }
});

test('songs are served in byte ranges with the right types, and only on 127.0.0.1', async () => {
  const dir = path.join(work, 'ranges');
  const preview = await startPreview(writeProject(dir, SONGS));
  assert.ok(preview.url, preview.stderr());
  try {
    const { port, pathname } = new URL(preview.url);
    const base = `/${pathname.split('/')[1]}`;
    const song = fs.readFileSync(path.join(dir, 'morning.wav'));
    const size = song.length;
    const cases = [
      ['bytes=0-99', 206, `bytes 0-99/${size}`, song.subarray(0, 100)],
      ['bytes=1000-', 206, `bytes 1000-${size - 1}/${size}`, song.subarray(1000)],
      ['bytes=-44', 206, `bytes ${size - 44}-${size - 1}/${size}`, song.subarray(size - 44)],
      [`bytes=${size - 10}-${size + 500}`, 206, `bytes ${size - 10}-${size - 1}/${size}`, song.subarray(size - 10)],
      [`bytes=${size}-`, 416, `bytes */${size}`, Buffer.alloc(0)],
      [null, 200, undefined, song],
    ];
    for (const [range, status, contentRange, body] of cases) {
      const r = await rawGet(port, `${base}/assets/music1.wav`, { headers: range ? { Range: range } : {} });
      assert.equal(r.status, status, range);
      assert.equal(r.headers['content-range'], contentRange, range);
      assert.equal(r.headers['accept-ranges'], 'bytes', range);
      assert.ok(r.body.equals(body), `${range}: body`);
      if (status !== 416) assert.equal(r.headers['content-type'], 'audio/wav');
    }
    const types = {
      'assets/game/index.html': 'text/html; charset=utf-8',
      'assets/game/js/game.bundle.js': 'text/javascript; charset=utf-8',
      'assets/game/css/pulsora.css': 'text/css; charset=utf-8',
      'assets/musics.xml': 'application/xml',
      'assets/icon1.png': 'image/png',
      'res/drawable-mdpi/piano.jpg': 'image/jpeg',
    };
    for (const [file, type] of Object.entries(types)) {
      const r = await rawGet(port, `${base}/${file}`);
      assert.equal(r.status, 200, file);
      assert.equal(r.headers['content-type'], type, file);
    }

    // Seeking in Chromium: the media element asks for ranges and plays from the middle.
    const page = await browser.context.newPage();
    await page.goto(preview.url);
    const seeked = await page.evaluate(async (src) => {
      const audio = new Audio(src);
      await new Promise((resolve, reject) => { audio.onloadedmetadata = resolve; audio.onerror = () => reject(new Error('cannot load')); });
      audio.currentTime = 2.5;
      await new Promise((resolve) => { audio.onseeked = resolve; });
      return { seekable: audio.seekable.length ? audio.seekable.end(0) : 0, at: audio.currentTime };
    }, `${base}/assets/music1.wav`);
    await page.close();
    assert.ok(seeked.seekable > 2.9, `seekable to ${seeked.seekable}`);
    assert.ok(Math.abs(seeked.at - 2.5) < 0.01, `at ${seeked.at}`);

    // Other addresses of this machine find nothing listening on the port.
    const others = ['127.0.0.2', '::1'];
    for (const list of Object.values(os.networkInterfaces())) {
      for (const a of list || []) if (!a.internal && a.family === 'IPv4') others.push(a.address);
    }
    for (const host of others) {
      await assert.rejects(rawGet(port, `${base}/assets/musics.xml`, { host }), /ECONNREFUSED|EADDRNOTAVAIL|ENETUNREACH|EAFNOSUPPORT/, host);
    }
  } finally {
    await preview.stop();
  }
});

test('a missing song gives its message and nothing is served', async () => {
  const dir = path.join(work, 'missing');
  const project = writeProject(dir, SONGS, { missing: ['night.wav'] });
  // A port known to be free, so that "nothing is served" can be checked there.
  const port = await new Promise((resolve) => {
    const s = net.createServer().listen(0, '127.0.0.1', () => { const p = s.address().port; s.close(() => resolve(p)); });
  });
  const preview = await startPreview(project, { port });
  const end = await preview.exited;
  assert.equal(preview.url, null, 'no address is printed');
  assert.equal(end.code, 1);
  const missing = path.join(dir, 'night.wav');
  const message = preview.stderr().trim();
  assert.ok(message.startsWith(`The music file ${missing} could not be copied to `), message);
  assert.match(message, /\/assets\/music3\.wav \(system error 2\)\.$/);
  await assert.rejects(rawGet(port, '/'), /ECONNREFUSED/);
  assert.deepEqual(fs.existsSync(preview.previewRoot) ? fs.readdirSync(preview.previewRoot) : [], []);
});

test('the preview folder of a killed run is cleared by the next run', async () => {
  const dir = path.join(work, 'killed');
  const project = writeProject(dir, SONGS.slice(0, 1));
  const killed = await startPreview(project, { signal: 'SIGKILL' });
  assert.ok(killed.url, killed.stderr());
  await killed.stop();
  const left = fs.readdirSync(killed.previewRoot);
  assert.equal(left.length, 2, `a folder and its lock: ${left}`);

  const next = await startPreview(project, { tmp: killed.tmp });
  assert.ok(next.url, next.stderr());
  try {
    const now = fs.readdirSync(next.previewRoot);
    assert.equal(now.length, 2, `${now}`);
    assert.ok(left.every((name) => !now.includes(name)), `${left} left behind`);
  } finally {
    await next.stop();
  }
  assert.deepEqual(fs.readdirSync(next.previewRoot), []);
});
