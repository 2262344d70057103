// The engine floor of the game: what the oldest WebView it runs in (Chrome/WebView 57)
// understands, checked with acorn (syntax), eslint-plugin-compat (scripting APIs) and
// doiuse (CSS), all against the browserslist query in package.json.
import fs from 'node:fs';
import path from 'node:path';
import * as acorn from 'acorn';
import { Linter } from 'eslint';
import compat from 'eslint-plugin-compat';
import postcss from 'postcss';
import doiuse from 'doiuse';
import { templateDir } from './browser.mjs';

export const FLOOR_BROWSERS = JSON.parse(fs.readFileSync(path.join(templateDir, 'package.json'), 'utf8')).browserslist;
// Chrome 57 runs ES2017 (async functions) and nothing later (object spread is 60).
export const FLOOR_ES = 2017;
// The boot check must run on every WebView the app installs with (minSdk 21: Lollipop's
// WebView 37) to tell the player what is wrong.
export const BOOT_BROWSERS = ['chrome >= 37'];
export const BOOT_ES = 5;

// Problems acorn finds parsing `code` as a classic script of that edition.
export function syntaxProblems(code, ecmaVersion) {
  try {
    acorn.parse(code, { ecmaVersion, sourceType: 'script' });
    return [];
  } catch (e) {
    return [`ES${ecmaVersion}: ${e.message}`];
  }
}

// Scripting APIs in `code` that some of `browsers` lack.
export function apiProblems(code, browsers, ecmaVersion = FLOOR_ES) {
  const linter = new Linter({ configType: 'flat' });
  const messages = linter.verify(code, [{
    plugins: { compat },
    languageOptions: { ecmaVersion, sourceType: 'script' },
    settings: { browsers, lintAllEsApis: true },
    rules: { 'compat/compat': 'error' },
  }]);
  return messages.map((m) => `${m.line}:${m.column}: ${m.message}`);
}

// The CSS that `browsers` lack, as [problem text, postcss node]. doiuse sees flex gap only
// when display:flex sits in the same rule, and knows nothing of grid gap (66), so every
// gap property counts here: spacing is made with margins, grids with grid-gap.
async function cssUsages(css, browsers) {
  const found = [];
  const gaps = (root) => root.walkDecls(/^(row-|column-)?gap$/, (decl) => {
    found.push({ partial: false, text: `${decl.prop}: needs Chrome 66 (grid) or 84 (flex); use margins or grid-gap`, node: decl });
  });
  const result = await postcss([doiuse({
    browsers,
    onFeatureUsage: (usage) => {
      if (usage.feature === 'flexbox-gap') return; // counted above, wherever display is set
      const data = usage.featureData || {};
      const partial = !data.missing && Boolean(data.partial);
      found.push({ partial, feature: usage.feature, text: usage.message, node: usage.usage });
    },
  }), gaps]).process(css, { from: 'pulsora.css' });
  return { found, root: result.root };
}

// Only partial support that does not touch what the stylesheet writes is let through:
// one-keyword overflow values have worked since the first Chrome (the partial support is
// about two values and "clip").
function harmless(u) {
  return u.partial && u.feature === 'css-overflow' && u.node.type === 'decl'
    && /^(visible|hidden|scroll|auto)$/.test(u.node.value.trim());
}

export async function cssProblems(css, browsers) {
  const { found } = await cssUsages(css, browsers);
  return found.filter((u) => !harmless(u)).map((u) => {
    const at = u.node.source && u.node.source.start;
    // doiuse starts its message with the file and place
    return `${at ? `${at.line}:${at.column}: ` : ''}${u.text.replace(/^[^:\n]*:\d+:\d+: /, '')}`;
  });
}

// The stylesheet as an engine at the floor reads it: declarations it does not know are
// dropped, as CSS does with anything it cannot parse. Partly supported features count as
// unknown (doiuse cannot tell which part: Chrome 57 has some logical properties, not inset).
export async function cssAsFloorReadsIt(css, browsers = FLOOR_BROWSERS) {
  const { found, root } = await cssUsages(css, browsers);
  for (const u of found) if (!harmless(u) && u.node.type === 'decl') u.node.remove();
  return root.toString();
}

// The inline scripts of index.html, in order.
export function inlineScripts(html) {
  return [...html.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script>/g)].filter((m) => !/\bsrc\s*=/.test(m[1])).map((m) => m[2]);
}
