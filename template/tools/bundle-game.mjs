#!/usr/bin/env node
// Joins the game's modules into one classic script, js/game.bundle.js, because Android
// WebViews before Chrome 61 do not run <script type="module">. The modules stay the
// source; node's tests import them directly. The template build runs this on its copy
// of the game and ships only the bundle.
//
//   node tools/bundle-game.mjs [GAME_DIR]          writes GAME_DIR/js/game.bundle.js
//   node tools/bundle-game.mjs --check [GAME_DIR]  fails when that file is out of date
//
// Only the forms the game uses are understood: `import { a, b as c } from './x.js';` on
// one line, and `export` in front of a function, class or const declaration. Anything
// else is refused rather than bundled wrongly.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const BUNDLE_NAME = 'game.bundle.js';
const ENTRY = 'main.js';

export class BundleError extends Error {}

const IMPORT_RE = /^import\s*\{([^}]*)\}\s*from\s*'(\.\/[\w.-]+\.js)';?[ \t]*$/;
const EXPORT_RE = /^export\s+(?:async\s+function\*?|function\*?|class|const)\s+([A-Za-z_$][\w$]*)/;
const IDENT_RE = /^[A-Za-z_$][\w$]*$/;

// Blanks out comments, strings, template literals and regular expressions, keeping
// the length and the line breaks, so syntax checks look at code only.
function codeOnly(src) {
  let out = '';
  let i = 0;
  let last = ''; // last significant character, to tell a regex from a division
  const blank = (s) => s.replace(/[^\n]/g, ' ');
  while (i < src.length) {
    const c = src[i];
    const n = src[i + 1];
    let end = -1;
    if (c === '/' && n === '/') {
      end = src.indexOf('\n', i);
      if (end < 0) end = src.length;
    } else if (c === '/' && n === '*') {
      end = src.indexOf('*/', i + 2) + 2;
      if (end < 2) end = src.length;
    } else if (c === '"' || c === "'" || c === '`' || (c === '/' && (last === '' || /[(,=:[!&|?{};+\-*%<>~^]/.test(last) || /\breturn\s*$/.test(out)))) {
      let j = i + 1;
      let inClass = false;
      while (j < src.length) {
        const d = src[j];
        if (d === '\\') { j += 2; continue; }
        if (c === '/' && d === '[') inClass = true;
        else if (c === '/' && d === ']') inClass = false;
        else if (d === c && !inClass) break;
        else if (c !== '`' && d === '\n') break;
        j++;
      }
      end = j + 1;
      out += c + blank(src.slice(i + 1, end - 1)) + (src[end - 1] || '');
      last = 'x';
      i = end;
      continue;
    }
    if (end >= 0) {
      out += blank(src.slice(i, end));
      i = end;
      continue;
    }
    out += c;
    if (!/\s/.test(c)) last = c;
    i++;
  }
  return out;
}

// Syntax and built-ins newer than the oldest WebViews we serve (ES2017) have no place
// in the bundle: there they stop the whole game, not just one feature.
const NEWER_FORMS = [
  [/\?\?/, '"??"'],
  [/\?\.(?!\d)/, '"?."'],
  [/\bcatch\s*\{/, 'catch without a binding'],
  [/\{\s*\.\.\./, 'object spread'],
  [/\bimport\s*\(/, 'dynamic import'],
  [/\bglobalThis\b/, 'globalThis'],
  [/\bPromise\s*\.\s*(allSettled|any)\b/, 'Promise.allSettled/any'],
  [/\bObject\s*\.\s*fromEntries\b/, 'Object.fromEntries'],
  [/\.\s*(flat|flatMap|replaceAll|matchAll)\s*\(/, 'flat/flatMap/replaceAll/matchAll'],
];

function lineOf(text, index) {
  return text.slice(0, index).split('\n').length;
}

function readModule(dir, name) {
  const file = path.join(dir, name);
  if (!fs.existsSync(file)) throw new BundleError(`${name}: file not found`);
  const source = fs.readFileSync(file, 'utf8').replace(/\r\n/g, '\n');
  const code = codeOnly(source);
  for (const [re, what] of NEWER_FORMS) {
    const m = re.exec(code);
    if (m) throw new BundleError(`${name}:${lineOf(code, m.index)}: ${what} is not understood by older WebViews`);
  }
  const imports = [];
  const exports = [];
  const codeLines = code.split('\n');
  const lines = source.split('\n').map((line, i) => {
    const bare = codeLines[i].trim();
    if (/^import\b/.test(bare)) {
      const m = IMPORT_RE.exec(line.trim());
      if (!m) throw new BundleError(`${name}:${i + 1}: only "import { names } from './file.js';" on one line can be bundled`);
      const bindings = m[1].split(',').map((s) => s.trim()).filter(Boolean).map((b) => {
        const parts = b.split(/\s+as\s+/);
        if (parts.length > 2 || !parts.every((p) => IDENT_RE.test(p))) throw new BundleError(`${name}:${i + 1}: cannot read the import "${b}"`);
        return { imported: parts[0], local: parts[1] || parts[0] };
      });
      imports.push({ from: m[2].slice(2), bindings, line: i + 1 });
      return null; // replaced below
    }
    if (/^export\b/.test(bare)) {
      const m = EXPORT_RE.exec(line.trim());
      if (!m) throw new BundleError(`${name}:${i + 1}: only exported functions, classes and constants can be bundled`);
      exports.push(m[1]);
      return line.replace(/^(\s*)export\s+/, '$1');
    }
    if (/(^|[^.\w$])(import|export)\b(?!\s*:)/.test(bare)) {
      throw new BundleError(`${name}:${i + 1}: "import" or "export" in a form that cannot be bundled`);
    }
    return line;
  });
  return { name, lines, imports, exports };
}

// Modules in an order where each comes after those it imports.
function collect(dir) {
  const order = [];
  const state = new Map(); // name -> 'visiting' | module
  const visit = (name, chain) => {
    const seen = state.get(name);
    if (seen === 'visiting') throw new BundleError(`modules import each other: ${[...chain, name].join(' -> ')}`);
    if (seen) return seen;
    state.set(name, 'visiting');
    const mod = readModule(dir, name);
    for (const imp of mod.imports) {
      const dep = visit(imp.from, [...chain, name]);
      for (const b of imp.bindings) {
        if (!dep.exports.includes(b.imported)) throw new BundleError(`${name}:${imp.line}: ${imp.from} does not export ${b.imported}`);
      }
    }
    state.set(name, mod);
    order.push(mod);
    return mod;
  };
  visit(ENTRY, []);
  return order;
}

// The bundle's text for the game folder `gameDir` (entry js/main.js).
export function bundle(gameDir) {
  const dir = path.join(gameDir, 'js');
  const parts = [
    '// Generated by template/tools/bundle-game.mjs from the game\'s modules; do not edit.',
    '(function () {',
    "'use strict';",
    'var modules = {};',
  ];
  for (const mod of collect(dir)) {
    parts.push('', `// ---- ${mod.name}`, `modules[${JSON.stringify(mod.name)}] = (function () {`);
    let i = 0;
    for (const line of mod.lines) {
      if (line !== null) { parts.push(line); continue; }
      const imp = mod.imports[i++];
      const names = imp.bindings.map((b) => (b.local === b.imported ? b.local : `${b.imported}: ${b.local}`)).join(', ');
      parts.push(`const { ${names} } = modules[${JSON.stringify(imp.from)}];`);
    }
    while (parts[parts.length - 1] === '') parts.pop();
    parts.push(`return { ${mod.exports.join(', ')} };`, '})();');
  }
  parts.push('})();', '');
  return parts.join('\n');
}

function main(argv) {
  const check = argv.includes('--check');
  const here = path.dirname(fileURLToPath(import.meta.url));
  const gameDir = path.resolve(argv.find((a) => !a.startsWith('--')) || path.join(here, '..', 'assets', 'game'));
  const target = path.join(gameDir, 'js', BUNDLE_NAME);
  let text;
  try {
    text = bundle(gameDir);
  } catch (e) {
    if (!(e instanceof BundleError)) throw e;
    console.error(`bundle-game: ${e.message}`);
    return 1;
  }
  const current = fs.existsSync(target) ? fs.readFileSync(target, 'utf8') : null;
  if (check) {
    if (current === text) return 0;
    console.error(`bundle-game: ${target} is out of date; run node template/tools/bundle-game.mjs`);
    return 1;
  }
  if (current !== text) {
    const tmp = `${target}.tmp`;
    fs.writeFileSync(tmp, text);
    fs.renameSync(tmp, target);
  }
  return 0;
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  process.exitCode = main(process.argv.slice(2));
}
