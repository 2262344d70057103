#!/usr/bin/env node
// "Try the game": time from the command (tunorama-build --preview) to the preview's song
// list shown in headless Chromium. Reference in the same run: the build's content-writing
// step alone for the same project (bench_preview, Google Benchmark). Prints both medians
// and their ratio.
//
// Usage: node bench/preview_time.mjs [BUILD_DIR, default build] [runs, default 9]
// The project: 20 songs of about 3 MB each (WAV), two levels each, an icon per song.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { spawn, execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { launch } from '../template/test/support/browser.mjs';
import { wav, png } from '../template/test/support/fixtures.mjs';

const top = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const buildDir = path.resolve(process.argv[2] || path.join(top, 'build'));
const runs = Number(process.argv[3]) || 9;
const tool = path.join(buildDir, 'bin', 'tunorama-build');
const reference = path.join(buildDir, 'bench', 'bench_preview');
for (const f of [tool, reference]) if (!fs.existsSync(f)) throw new Error(`${f} not found: build tunorama-build and bench_preview`);

const SONGS = 20;
const phases = [];
const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[s.length >> 1]; };

function writeProject(dir) {
  const song = wav(70); // about 3 MB
  let musics = '';
  for (let i = 1; i <= SONGS; i++) {
    const file = path.join(dir, `song${i}.wav`);
    const icon = path.join(dir, `song${i}.png`);
    fs.writeFileSync(file, song);
    fs.writeFileSync(icon, png(96, 96, (x, y) => [(x * i) % 256, (y * 7) % 256, 120]));
    const level = (value, step) => `<rhythm level="${value}">${Array.from({ length: 200 }, (_, k) => `<point flag="1" time="${(1 + k * step).toFixed(1)}" position="${k % 5}"/>`).join('')}</rhythm>`;
    musics += `<music musicName="Song ${i}" musicFile="${file}" musicIcon="${icon}">${level(4, 0.3)}${level(8, 0.2)}</music>`;
  }
  const settings = Object.entries({ ApplicationName: 'Bench', VersionCode: 1, VersionName: '1.0', packageName: 'bench', PackagePrefix: 'com.example.games', ApplicationType: 0 })
    .map(([k, v]) => `<${k}><![CDATA[${v}]]></${k}>`).join('');
  const project = path.join(dir, 'Bench.xml');
  fs.writeFileSync(project, `<?xml version="1.0" encoding="utf-8"?><project><config>${settings}</config><musics>${musics}</musics></project>`);
  const config = path.join(dir, 'BenchConfig.xml');
  fs.writeFileSync(config, '<?xml version="1.0" encoding="utf-8"?><Configs><speed><![CDATA[200]]></speed><lng_Song><![CDATA[Song]]></lng_Song></Configs>');
  return { project, config };
}

// Runs in the page: notes the wall-clock time each screen is first painted, and goes on
// from the welcome screen with Enter at once, as a player who is waiting for it would.
// In the page, not polled from here: polling would add its own delay to every mark.
function markScreens() {
  window.benchMarks = {};
  const painted = (name) => requestAnimationFrame(() => setTimeout(() => { window.benchMarks[name] = performance.timeOrigin + performance.now(); }));
  document.addEventListener('DOMContentLoaded', () => {
    const welcome = document.getElementById('screen-welcome');
    const list = document.getElementById('screen-list');
    new MutationObserver(() => {
      if (welcome.classList.contains('active') && !window.benchMarks.welcomeSeen) {
        window.benchMarks.welcomeSeen = true;
        painted('welcome');
        window.dispatchEvent(new KeyboardEvent('keydown', { code: 'Enter' }));
      }
      if (list.classList.contains('active') && list.querySelector('.song') && !window.benchMarks.listSeen) {
        window.benchMarks.listSeen = true;
        painted('list');
      }
    }).observe(document.getElementById('stage'), { attributes: true, subtree: true, attributeFilter: ['class'] });
  });
}

// One "Try the game": the command starts, prints the address; the page opens and the
// player goes on from the welcome screen to the list at once (Enter).
async function previewOnce(browser, project, config, tmp) {
  const started = Date.now();
  const child = spawn(tool, ['--preview', project, '--config', config], { env: { ...process.env, TMPDIR: tmp }, stdio: ['ignore', 'pipe', 'pipe'] });
  const exited = new Promise((resolve) => child.on('exit', resolve));
  let out = '';
  let err = '';
  child.stderr.on('data', (d) => { err += d; });
  const url = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('no address in 60 s')), 60000);
    child.stdout.on('data', (d) => {
      out += d;
      const line = out.split('\n').find((l) => l.startsWith('http://127.0.0.1:'));
      if (line) { clearTimeout(timer); resolve(line.trim()); }
    });
    exited.then(() => { clearTimeout(timer); reject(new Error(`the preview ended: ${out}${err}`)); });
  });
  const served = Date.now() - started;
  const page = await browser.context.newPage();
  await page.addInitScript(markScreens);
  await page.goto(url);
  const marks = await (await page.waitForFunction(() => window.benchMarks && window.benchMarks.list && window.benchMarks, null, { polling: 50, timeout: 30000 })).jsonValue();
  const ms = marks.list - started;
  await page.close();
  child.kill('SIGINT');
  await exited;
  phases.push([served, marks.welcome - started]);
  return ms;
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'tunorama-preview-bench-'));
const browser = await launch();
try {
  const { project, config } = writeProject(work);
  const tmp = path.join(work, 'tmp');
  fs.mkdirSync(tmp);

  await previewOnce(browser, project, config, tmp); // warm-up: page cache, browser
  const preview = [];
  for (let i = 0; i < runs; i++) preview.push(await previewOnce(browser, project, config, tmp));

  const json = JSON.parse(execFileSync(reference, ['--benchmark_format=json', '--benchmark_repetitions=3'], {
    env: { ...process.env, TUNORAMA_BENCH_PROJECT: project, TUNORAMA_BENCH_CONFIG: config, TMPDIR: tmp },
    encoding: 'utf8', maxBuffer: 1 << 24,
  }));
  const contentMs = json.benchmarks.filter((b) => b.run_type === 'iteration').map((b) => b.real_time);
  if (!contentMs.length) throw new Error('bench_preview gave no times');

  const p = median(preview);
  const c = median(contentMs);
  console.log(`project: ${SONGS} songs, ${(fs.statSync(path.join(work, 'song1.wav')).size * SONGS / 1e6).toFixed(0)} MB of audio`);
  console.log(`preview, command to song list in Chromium: median ${p.toFixed(1)} ms (runs: ${preview.map((x) => x.toFixed(0)).join(', ')})`);
  console.log(`  of which: address printed ${median(phases.map((x) => x[0])).toFixed(0)} ms, welcome screen ${median(phases.map((x) => x[1])).toFixed(0)} ms`);
  console.log(`build's content-writing step alone:       median ${c.toFixed(1)} ms (repetitions: ${contentMs.map((x) => x.toFixed(0)).join(', ')})`);
  console.log(`ratio preview / content step: ${(p / c).toFixed(2)} (goal: 1.5 or less)`);
} finally {
  await browser.close();
  fs.rmSync(work, { recursive: true, force: true });
}
