// The one classic script that index.html loads, made from the game's modules.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import vm from 'node:vm';
import { fileURLToPath } from 'node:url';
import { bundle, BundleError, BUNDLE_NAME } from '../../tools/bundle-game.mjs';

const templateDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const gameDir = path.join(templateDir, 'assets', 'game');

function gameFolder(files) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'pulsora-bundle-'));
  fs.mkdirSync(path.join(dir, 'js'));
  for (const [name, text] of Object.entries(files)) fs.writeFileSync(path.join(dir, 'js', name), text);
  return dir;
}

const shippedDir = process.env.PULSORA_GAME_DIR;

test('the shipped bundle is made from the current modules and is what the page loads',
  { skip: shippedDir ? false : 'PULSORA_GAME_DIR (the built game) is not set' }, () => {
  const shipped = fs.readFileSync(path.join(shippedDir, 'js', BUNDLE_NAME), 'utf8');
  assert.ok(shipped === bundle(gameDir), `the built js/${BUNDLE_NAME} is out of date: rebuild the template`);
  const shippedScripts = fs.readdirSync(path.join(shippedDir, 'js')).filter((f) => f.endsWith('.js'));
  assert.deepEqual(shippedScripts, [BUNDLE_NAME], 'only the bundle ships');
  const html = fs.readFileSync(path.join(shippedDir, 'index.html'), 'utf8');
  const scripts = [...html.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script>/g)];
  // The boot check in the page loads the bundle once the engine is new enough.
  assert.ok(scripts.some((m) => m[2].includes(`script.src = GAME_SCRIPT`) && m[2].includes(`'js/${BUNDLE_NAME}'`)),
    'index.html loads the bundle');
  assert.ok(scripts.every((m) => !/type\s*=\s*["']?module/.test(m[1])), 'no module scripts');
  // A classic script: import or export would be a syntax error here.
  assert.doesNotThrow(() => new vm.Script(shipped, { filename: BUNDLE_NAME }));
});

test('bundled modules run once each, in dependency order, with renamed imports', () => {
  const dir = gameFolder({
    'main.js': "import { twice } from './b.js';\nimport { base as start, log } from './a.js';\nlog.push('main');\nwindow.result = twice(start);\nwindow.log = log;\n",
    'b.js': "import { base, log } from './a.js';\nlog.push('b');\nexport function twice(x) { return 2 * x + base; }\n",
    'a.js': "// a comment with export and import in it\nexport const log = ['a'];\nexport const base = 5;\nconst hidden = 'import { x } from \"./y.js\"';\nexport class Unused {}\n",
  });
  const context = { window: {} };
  vm.runInNewContext(bundle(dir), context);
  assert.equal(context.window.result, 15);
  // one shared log: a.js ran once, before the modules that import it
  assert.deepEqual([...context.window.log], ['a', 'b', 'main']);
  fs.rmSync(dir, { recursive: true, force: true });
});

test('forms the bundler cannot carry over, or older WebViews cannot run, are refused with the place', () => {
  const cases = [
    ['default import', { 'main.js': "import a from './a.js';\n", 'a.js': '' }, /main\.js:1: only "import \{ names \}/],
    ['export list', { 'main.js': "const a = 1;\nexport { a };\n" }, /main\.js:2: only exported functions/],
    ['exported let', { 'main.js': 'export let a = 1;\n' }, /main\.js:1: only exported functions/],
    ['missing name', { 'main.js': "import { nope } from './a.js';\n", 'a.js': 'export const yes = 1;\n' }, /a\.js does not export nope/],
    ['missing file', { 'main.js': "import { a } from './gone.js';\n" }, /gone\.js: file not found/],
    ['cycle', { 'main.js': "import { a } from './a.js';\n", 'a.js': "import { b } from './b.js';\nexport const a = 1;\n", 'b.js': "import { a } from './a.js';\nexport const b = 2;\n" },
      /import each other: main\.js -> a\.js -> b\.js -> a\.js/],
    ['nullish', { 'main.js': "const a = null;\nconst b = a ?? 'x';\n" }, /main\.js:2: "\?\?"/],
    ['optional chain', { 'main.js': 'const a = {};\nconst b = a?.c;\n' }, /main\.js:2: "\?\."/],
    ['bare catch', { 'main.js': 'try { f(); } catch { }\n' }, /main\.js:1: catch without a binding/],
    ['object spread', { 'main.js': 'const a = { ...b };\n' }, /object spread/],
    ['allSettled', { 'main.js': 'Promise.allSettled([]);\n' }, /Promise\.allSettled/],
    ['globalThis', { 'main.js': 'const w = globalThis;\n' }, /globalThis/],
  ];
  for (const [what, files, message] of cases) {
    const dir = gameFolder(files);
    assert.throws(() => bundle(dir), (e) => e instanceof BundleError && message.test(e.message), what);
    fs.rmSync(dir, { recursive: true, force: true });
  }
  // The same words in strings, comments and regular expressions are fine.
  const dir = gameFolder({ 'main.js': "// a ?? b, a?.b, catch {\nconst s = 'globalThis ?? { ...x }';\nconst r = /a??b/;\nconst q = x?.5:1;\n" });
  assert.doesNotThrow(() => bundle(dir));
  fs.rmSync(dir, { recursive: true, force: true });
});
