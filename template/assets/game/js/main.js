// Pulsora: screens, input and the play loop.
import { parseMusics, parseLanguage, DEFAULT_TEXTS } from './content.js';
import { PlaySession, WINDOWS, rankFor } from './scoring.js';
import { LEAD_IN_MS, formatClock } from './timing.js';
import { getHost, pictureSource, safeExternalUrl, loadFile, PICTURE_PATHS } from './host.js';
import { loadSong, unlockAudio, playTick } from './audio.js';
import { PlayField } from './play.js';
import { recordKey, loadBest, saveBest } from './records.js';
import { levelFromLink } from './link.js';

window.pulsoraStarted = true;

const $ = (id) => document.getElementById(id);
const params = new URLSearchParams(location.search);
const TEST = params.has('test');
const FLUSH = TEST && params.has('flush');
const LANE_KEYS = ['KeyD', 'KeyF', 'KeyJ', 'KeyK', 'KeyL'];

const state = {
  host: getHost(),
  texts: Object.assign({}, DEFAULT_TEXTS),
  content: null,
  pictures: {},
  screen: 'loading',
  play: null,
  field: null,
  welcomeTimer: 0,
  loadToken: 0,
};

function memoryStorage() {
  const m = new Map();
  return { getItem: (k) => (m.has(k) ? m.get(k) : null), setItem: (k, v) => { m.set(k, String(v)); } };
}
let storage;
try {
  storage = window.localStorage;
  if (!storage) storage = memoryStorage();
} catch (_) {
  storage = memoryStorage();
}

function showScreen(name) {
  for (const s of document.querySelectorAll('.screen')) s.classList.toggle('active', s.id === `screen-${name}`);
  state.screen = name;
}

function showError(title, detail) {
  stopPlay();
  $('error-title').textContent = title;
  $('error-text').textContent = detail || '';
  showScreen('error');
}

let toastTimer = 0;
function toast(text) {
  const t = $('toast');
  t.textContent = text;
  t.hidden = false;
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => { t.hidden = true; }, 3500);
}

function formatNumber(n) {
  return String(Math.round(n)).replace(/\B(?=(\d{3})+(?!\d))/g, ',');
}

function starsElement(level) {
  const box = document.createElement('span');
  box.className = 'stars';
  box.setAttribute('aria-label', `${level / 2}`);
  for (let i = 0; i < 5; i++) {
    const v = level - i * 2;
    const s = document.createElement('span');
    s.className = `star${v >= 2 ? ' full' : v === 1 ? ' half' : ''}`;
    s.textContent = '★';
    box.appendChild(s);
  }
  return box;
}

// ---------- loading ----------

function loadImage(src) {
  return new Promise((resolve) => {
    if (!src) { resolve(null); return; }
    const img = new Image();
    const timer = setTimeout(() => resolve(null), 8000);
    img.onload = () => { clearTimeout(timer); resolve(img.naturalWidth > 0 ? img : null); };
    img.onerror = () => { clearTimeout(timer); resolve(null); };
    img.src = src;
  });
}

function loadPicture(name) {
  return loadImage(pictureSource(name, state.host));
}

async function loadPictures() {
  const names = Object.keys(PICTURE_PATHS);
  const imgs = await Promise.all(names.map(loadPicture));
  names.forEach((n, i) => { state.pictures[n] = imgs[i]; });
}

function setPictureElement(el, name) {
  const img = state.pictures[name];
  if (img) { el.src = img.src; el.hidden = false; } else { el.hidden = true; }
}

function applyTexts() {
  const t = state.texts;
  $('legend-song').textContent = t.song;
  $('legend-difficult').textContent = t.difficult;
  $('legend-record').textContent = t.record;
  $('hud-score-label').textContent = t.fraction;
  $('hud-time-label').textContent = t.time;
  $('hud-accuracy-label').textContent = t.accuracy;
  $('hud-combo-label').textContent = t.combo;
  $('result-score-label').textContent = t.fraction;
  $('result-combo-label').textContent = t.combo;
  $('result-accuracy-label').textContent = t.accuracy;
  $('result-record-label').textContent = t.record;
  $('result-ok').textContent = t.ok;
  $('dialog-exit-title').textContent = t.exit;
  $('dialog-exit-text').textContent = t.wantExit;
  $('dialog-exit-ok').textContent = t.ok;
  $('dialog-exit-cancel').textContent = t.cancel;
  $('list-exit').setAttribute('aria-label', t.exit);
}

function setupAd() {
  const { adUrl, publishId, adPosition } = state.content.config;
  const bar = $(adPosition === 'top' ? 'ad-top' : 'ad-bottom');
  const pic = state.pictures.ad_preload;
  if (!(adUrl || publishId) || !pic) return;
  bar.querySelector('img').src = pic.src;
  bar.hidden = false;
  bar.addEventListener('click', () => openUrl(adUrl));
}

function openUrl(url) {
  const safe = safeExternalUrl(url);
  if (!safe) return;
  if (state.host && typeof state.host.openUrl === 'function') state.host.openUrl(safe);
  else window.open(safe, '_blank', 'noopener');
}

// ---------- song list ----------

function buildSongList() {
  const list = $('song-list');
  list.textContent = '';
  const songs = state.content.songs.filter((s) => s.levels.length);
  if (!songs.length) {
    const li = document.createElement('li');
    li.className = 'empty-list';
    li.textContent = 'No songs yet.';
    list.appendChild(li);
    return;
  }
  state.content.songs.forEach((song, si) => {
    if (!song.levels.length) return;
    const li = document.createElement('li');
    li.className = 'song';
    li.style.animationDelay = `${Math.min(si, 8) * 40}ms`;
    const icon = document.createElement('img');
    icon.className = 'song-icon';
    icon.alt = '';
    icon.onerror = () => { icon.style.visibility = 'hidden'; };
    if (song.icon) icon.src = `../${encodeURIComponent(song.icon)}`;
    const body = document.createElement('div');
    body.className = 'song-body';
    const name = document.createElement('div');
    name.className = 'song-name';
    name.textContent = song.name;
    const levels = document.createElement('div');
    levels.className = 'levels';
    song.levels.forEach((level, li2) => {
      const b = document.createElement('button');
      b.className = 'level';
      b.dataset.song = String(si);
      b.dataset.level = String(li2);
      b.appendChild(starsElement(level.level));
      const rec = document.createElement('span');
      rec.className = 'level-record';
      const best = loadBest(storage, recordKey(song, li2));
      rec.textContent = `${state.texts.record} ${best ? formatNumber(best) : '–'}`;
      b.appendChild(rec);
      b.addEventListener('click', () => startPlay(si, li2));
      levels.appendChild(b);
    });
    body.append(name, levels);
    li.append(icon, body);
    list.appendChild(li);
  });
}

function goToList() {
  clearTimeout(state.welcomeTimer);
  if (state.screen === 'welcome' || state.screen === 'result' || state.screen === 'play') showScreen('list');
}

// ---------- play ----------

function resizeField() {
  const stage = $('stage');
  if (!state.field) return;
  const dpr = Math.min(2, window.devicePixelRatio || 1);
  state.field.resize(stage.clientWidth, stage.clientHeight, dpr);
  if (state.play) state.play.pausedFrames = 0; // a resized canvas is blank until drawn again
}

function songTime() {
  const p = state.play;
  if (!p) return 0;
  return p.manualTime !== null ? p.manualTime : p.player.timeMs();
}

async function startPlay(songIndex, levelIndex) {
  unlockAudio();
  const song = state.content.songs[songIndex];
  const level = song.levels[levelIndex];
  stopPlay();
  showScreen('loading');
  const token = ++state.loadToken;
  let player;
  try {
    player = await loadSong(`../${encodeURIComponent(song.file)}`, { preferMedia: params.get('audio') === 'media' });
  } catch (_) {
    if (token !== state.loadToken || state.screen !== 'loading') return;
    showScreen('list');
    toast(`♪ ${song.name}: the music file cannot be played.`);
    return;
  }
  // The player left the loading screen (exit, another song) while the song loaded.
  if (token !== state.loadToken || state.screen !== 'loading') {
    player.stop();
    return;
  }
  const lanes = state.content.lanes;
  if (!state.field || state.field.lanes !== lanes) state.field = new PlayField($('play-canvas'), state.pictures, lanes);
  const session = new PlaySession(level.notes, lanes);
  const lastNote = level.notes.length ? level.notes[level.notes.length - 1].time : 0;
  state.play = {
    song, level, songIndex, levelIndex, session, player, lanes,
    pressed: new Array(lanes).fill(0),
    paused: false,
    pausedFrames: 0,
    done: false,
    manualTime: null,
    durationMs: player.duration * 1000,
    endMs: Math.max(player.duration * 1000, lastNote + WINDOWS.good) + 800,
    hud: {},
    frames: [],
  };
  $('play-pause-menu').hidden = true;
  $('hud-combo-box').hidden = true;
  showScreen('play');
  resizeField();
  player.start(LEAD_IN_MS);
  // Back was pressed while the song loaded: start behind the open dialog, paused.
  if (!$('dialog-exit').hidden) {
    pausePlay(false);
    pausedForDialog = true;
  }
  const play = state.play;
  requestAnimationFrame(() => frame(play));
}

function stopPlay() {
  const p = state.play;
  if (!p) return;
  p.done = true;
  p.player.stop();
  state.play = null;
}

// Each play has its own loop, which ends with it.
function frame(p) {
  if (p !== state.play || p.done) return;
  const next = () => requestAnimationFrame(() => frame(p));
  const start = performance.now();
  const t = songTime();
  if (p.paused) {
    // Draw on until the hit effects have faded, then leave the still picture.
    if (p.pausedFrames++ > 40) {
      next();
      return;
    }
  } else {
    p.pausedFrames = 0;
    for (const m of p.session.update(t)) state.field.hit(m.lane, 'miss', start);
  }
  const pressed = p.pressed.map((c) => c > 0);
  const drawn = state.field.render(t, p.session.notes, state.content.config.speed, pressed, start, t / p.endMs);
  updateHud(t);
  if (TEST) {
    // With ?flush the canvas is rasterised here, so the time includes the drawing itself.
    if (FLUSH) state.field.g.getImageData(0, 0, 1, 1);
    p.frames.push({ ms: performance.now() - start, drawn, at: start });
    if (p.frames.length > 5000) p.frames.shift();
  }
  if (!p.paused && t >= p.endMs) finishPlay();
  else next();
}

function updateHud(t) {
  const p = state.play;
  const s = p.session;
  const h = p.hud;
  const set = (id, value) => {
    if (h[id] !== value) { h[id] = value; $(id).textContent = value; }
  };
  set('hud-score', formatNumber(s.score));
  set('hud-accuracy', `${s.accuracy.toFixed(2)}%`);
  set('hud-time', p.durationMs > 0 ? `${formatClock(t)} / ${formatClock(p.durationMs)}` : formatClock(t));
  if (h.combo !== s.combo) {
    h.combo = s.combo;
    $('hud-combo-box').hidden = s.combo < 2;
    const el = $('hud-combo');
    el.textContent = String(s.combo);
    // A compositor-only bump: no layout work in the middle of play.
    if (s.combo >= 2 && el.animate) el.animate([{ transform: 'scale(1.18)' }, { transform: 'scale(1)' }], { duration: 160, easing: 'ease-out' });
  }
}

function press(lane) {
  const p = state.play;
  if (!p || p.paused || lane < 0 || lane >= p.lanes) return;
  p.pressed[lane]++;
  const r = p.session.tap(lane, songTime());
  if (r) {
    state.field.hit(lane, r.grade, performance.now());
    playTick(r.grade === 'perfect' ? 1 : 0.7);
    updateHud(songTime());
  }
}

function release(lane) {
  const p = state.play;
  if (!p || lane < 0 || lane >= p.lanes) return;
  p.pressed[lane] = Math.max(0, p.pressed[lane] - 1);
}

function pausePlay(showMenu) {
  const p = state.play;
  if (!p || p.done) return;
  if (!p.paused) {
    p.paused = true;
    p.player.pause();
    p.pressed.fill(0);
    pointerLanes.clear();
  }
  if (showMenu) $('play-pause-menu').hidden = false;
}

function resumePlay() {
  const p = state.play;
  if (!p || !p.paused) return;
  $('play-pause-menu').hidden = true;
  p.paused = false;
  p.player.resume();
}

function finishPlay() {
  const p = state.play;
  stopPlay();
  const s = p.session;
  const score = s.score;
  const key = recordKey(p.song, p.levelIndex);
  const before = loadBest(storage, key);
  const isNew = saveBest(storage, key, score);
  $('result-rank').textContent = rankFor(s.accuracy);
  $('result-newrecord').hidden = !isNew;
  $('result-song').textContent = p.song.name;
  const stars = $('result-stars');
  stars.replaceWith(Object.assign(starsElement(p.level.level), { id: 'result-stars' }));
  $('result-score').textContent = formatNumber(score);
  $('result-combo').textContent = String(s.maxCombo);
  $('result-accuracy').textContent = `${s.accuracy.toFixed(2)}%`;
  $('result-record').textContent = formatNumber(Math.max(before, score));
  for (const g of ['perfect', 'great', 'good', 'miss']) $(`result-${g}`).textContent = String(s.counts[g]);
  state.lastResult = { songIndex: p.songIndex, levelIndex: p.levelIndex };
  buildSongList();
  showScreen('result');
}

// ---------- dialogs and host calls ----------

let pausedForDialog = false;

function openExitDialog() {
  const d = $('dialog-exit');
  if (!d.hidden) return;
  pausedForDialog = false;
  if (state.play && !state.play.paused) {
    pausePlay(false);
    pausedForDialog = true;
  }
  d.hidden = false;
}

function closeExitDialog() {
  $('dialog-exit').hidden = true;
  if (pausedForDialog) resumePlay();
  pausedForDialog = false;
}

function exitGame() {
  $('dialog-exit').hidden = true;
  pausedForDialog = false;
  stopPlay();
  if (state.host && typeof state.host.exit === 'function') {
    state.host.exit();
    return;
  }
  window.close();
  // A plain browser keeps the page open: start over at the welcome screen.
  if (state.content) showScreen('welcome');
}

window.pulsoraBack = () => {
  if (!$('dialog-exit').hidden) closeExitDialog();
  else openExitDialog();
};
window.pulsoraPause = () => pausePlay(true);
window.pulsoraResume = () => {
  // The song stays paused until the player taps continue.
  if (state.play && state.play.paused) $('play-pause-menu').hidden = false;
};

// ---------- input ----------

const pointerLanes = new Map();

function installInput() {
  const canvas = $('play-canvas');
  canvas.addEventListener('pointerdown', (e) => {
    e.preventDefault();
    unlockAudio();
    if (!state.field || !state.play || state.play.paused) return;
    const rect = canvas.getBoundingClientRect();
    const lane = state.field.laneAt(e.clientX - rect.left);
    try { canvas.setPointerCapture(e.pointerId); } catch (_) { /* synthetic pointer */ }
    pointerLanes.set(e.pointerId, lane);
    press(lane);
  });
  const up = (e) => {
    if (!pointerLanes.has(e.pointerId)) return;
    release(pointerLanes.get(e.pointerId));
    pointerLanes.delete(e.pointerId);
  };
  canvas.addEventListener('pointerup', up);
  canvas.addEventListener('pointercancel', up);
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());

  window.addEventListener('keydown', (e) => {
    unlockAudio();
    if (e.code === 'Escape' || e.code === 'Backspace') {
      e.preventDefault();
      window.pulsoraBack();
      return;
    }
    if (e.repeat) return;
    const lane = LANE_KEYS.indexOf(e.code);
    if (state.screen === 'play' && lane >= 0 && state.play && lane < state.play.lanes) {
      e.preventDefault();
      press(lane);
    } else if (state.screen === 'welcome' && (e.code === 'Enter' || e.code === 'Space')) {
      goToList();
    }
  });
  window.addEventListener('keyup', (e) => {
    const lane = LANE_KEYS.indexOf(e.code);
    if (lane >= 0) release(lane);
  });
  window.addEventListener('pointerdown', unlockAudio, { passive: true });
  window.addEventListener('resize', resizeField);
  document.addEventListener('visibilitychange', () => { if (document.hidden) pausePlay(true); });

  $('screen-welcome').addEventListener('click', goToList);
  $('list-exit').addEventListener('click', openExitDialog);
  $('play-pause').addEventListener('click', () => pausePlay(true));
  $('play-pause').addEventListener('pointerdown', (e) => e.stopPropagation());
  $('pause-resume').addEventListener('click', resumePlay);
  $('pause-restart').addEventListener('click', () => {
    const p = state.play;
    if (p) startPlay(p.songIndex, p.levelIndex);
  });
  $('pause-list').addEventListener('click', () => { stopPlay(); showScreen('list'); });
  $('result-ok').addEventListener('click', () => showScreen('list'));
  $('result-retry').addEventListener('click', () => {
    if (state.lastResult) startPlay(state.lastResult.songIndex, state.lastResult.levelIndex);
  });
  $('dialog-exit-ok').addEventListener('click', exitGame);
  $('dialog-exit-cancel').addEventListener('click', closeExitDialog);
}

// ---------- test hook (only with ?test in the address) ----------

if (TEST) {
  window.pulsoraTest = {
    screen: () => state.screen,
    songTime: () => (state.play ? songTime() : null),
    // Freezes the song clock at `ms` so a test can tap at exact times.
    setTime: (ms) => { if (state.play) state.play.manualTime = ms; },
    sourceTime: () => (state.play ? state.play.player.sourceMs() : null),
    clockMode: () => (state.play ? state.play.player.mode : null),
    notes: () => (state.play ? state.play.session.notes.map((n) => ({ time: n.time, lane: n.lane, grade: n.grade })) : []),
    frames: () => (state.play ? state.play.frames.slice() : []),
    clearFrames: () => { if (state.play) state.play.frames.length = 0; },
    layout: () => (state.field ? Object.assign({}, state.field.layout) : null),
    config: () => (state.content ? Object.assign({}, state.content.config, { lanes: state.content.lanes }) : null),
  };
}

// ---------- start ----------

async function boot() {
  installInput();
  // The pictures depend on neither the texts nor the songs: they load meanwhile.
  const pictures = loadPictures();
  // Promise.allSettled is missing from older WebViews.
  const settle = (p) => p.then((value) => ({ status: 'fulfilled', value }), (reason) => ({ status: 'rejected', reason }));
  const [lang, musics] = await Promise.all([settle(loadFile('../language.xml')), settle(loadFile('../musics.xml'))]);
  if (lang.status === 'fulfilled') {
    try {
      state.texts = parseLanguage(lang.value);
    } catch (e) {
      console.warn(e.message); // English texts serve instead
    }
  }
  applyTexts();
  if (musics.status === 'rejected') {
    showError('The songs could not be loaded', `The file musics.xml is missing or cannot be read (${musics.reason.message}).`);
    return;
  }
  try {
    state.content = parseMusics(musics.value);
  } catch (e) {
    showError('The songs could not be loaded', `The file musics.xml is damaged: ${e.message}`);
    return;
  }
  await pictures;
  setPictureElement($('welcome-logo'), 'welcomelogo');
  setPictureElement($('welcome-icon'), 'icon');
  setPictureElement($('list-icon'), 'icon');
  setPictureElement($('list-logo'), 'welcomelogo');
  setupAd();
  buildSongList();
  window.addEventListener('hashchange', openLinkedLevel);
  if (openLinkedLevel()) return;
  showScreen('welcome');
  state.welcomeTimer = setTimeout(goToList, 3000);
}

// A link to one level (link.js) opens it over the song list, paused: the page has had no
// click yet, so the browser may hold the sound back, and the player starts when ready.
function openLinkedLevel() {
  const link = state.content && levelFromLink(location.hash, state.content.songs);
  if (!link) return false;
  clearTimeout(state.welcomeTimer);
  showScreen('list');
  startPlay(link.songIndex, link.levelIndex).then(() => {
    const p = state.play;
    if (!p || p.songIndex !== link.songIndex || p.levelIndex !== link.levelIndex) return;
    pausePlay(true);
    $('pause-resume').focus();
  });
  return true;
}

window.addEventListener('unhandledrejection', (e) => {
  if (state.screen === 'loading' && !state.content) showError('The game could not start', String(e.reason && e.reason.message || e.reason));
});

boot().catch((e) => showError('The game could not start', String((e && e.message) || e)));
