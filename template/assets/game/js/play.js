// Canvas drawing of the play screen: lanes, falling notes, keys and hit effects.
import { noteOffset, firstAtOrAfter } from './timing.js';

export const LANE_COLORS = ['#35e0ff', '#9b7bff', '#ff4fb3', '#ffb84d', '#5dff9c'];
export const GRADE_COLORS = { perfect: '#ffe066', great: '#5de0ff', good: '#9dff8a', miss: '#ff5470' };
const GRADE_WORDS = { perfect: 'PERFECT', great: 'GREAT', good: 'GOOD', miss: 'MISS' };

function usable(img) {
  return img && img.complete !== false && img.naturalWidth > 0 ? img : null;
}

function makeCanvas(w, h) {
  const c = document.createElement('canvas');
  c.width = Math.max(1, Math.round(w));
  c.height = Math.max(1, Math.round(h));
  return c;
}

function roundRect(g, x, y, w, h, r) {
  g.beginPath();
  g.moveTo(x + r, y);
  g.arcTo(x + w, y, x + w, y + h, r);
  g.arcTo(x + w, y + h, x, y + h, r);
  g.arcTo(x, y + h, x, y, r);
  g.arcTo(x, y, x + w, y, r);
  g.closePath();
}

export class PlayField {
  constructor(canvas, pictures, lanes = 5) {
    this.canvas = canvas;
    this.g = canvas.getContext('2d', { alpha: false });
    this.pictures = pictures;
    this.lanes = lanes;
    this.effects = [];
    this.particles = [];
    this.judgement = null;
    this.layout = null;
  }

  resize(cssW, cssH, dpr) {
    const W = Math.max(1, cssW);
    const H = Math.max(1, cssH);
    this.dpr = dpr;
    this.canvas.width = Math.round(W * dpr);
    this.canvas.height = Math.round(H * dpr);
    this.canvas.style.width = `${W}px`;
    this.canvas.style.height = `${H}px`;
    const fieldW = Math.min(W, H * 0.72, 560);
    const fieldX = (W - fieldW) / 2;
    const laneW = fieldW / this.lanes;
    const keyPic = usable(this.pictures.piano);
    const keyAspect = keyPic ? keyPic.naturalHeight / keyPic.naturalWidth : 1.5;
    const keyH = Math.min(laneW * keyAspect, H * 0.2);
    const hitY = H - keyH;
    const notePic = usable(this.pictures.key);
    const noteW = laneW * 0.8;
    const noteH = Math.min(notePic ? noteW * (notePic.naturalHeight / notePic.naturalWidth) : noteW * 0.42, laneW);
    this.layout = { W, H, fieldX, fieldW, laneW, keyH, hitY, noteW, noteH };
    this.buildCaches();
  }

  laneAt(x) {
    const L = this.layout;
    if (!L) return -1;
    const lane = Math.floor((x - L.fieldX) / L.laneW);
    return Math.min(this.lanes - 1, Math.max(0, lane));
  }

  laneCenter(lane) {
    const L = this.layout;
    return L.fieldX + (lane + 0.5) * L.laneW;
  }

  buildCaches() {
    const { W, H, fieldX, fieldW, laneW, keyH, hitY, noteW, noteH } = this.layout;
    const d = this.dpr;

    // Background with lanes and the hit line, drawn once per size.
    const bg = makeCanvas(W * d, H * d);
    let g = bg.getContext('2d');
    g.scale(d, d);
    const sky = g.createLinearGradient(0, 0, 0, H);
    sky.addColorStop(0, '#070518');
    sky.addColorStop(0.55, '#140b36');
    sky.addColorStop(1, '#0a1630');
    g.fillStyle = sky;
    g.fillRect(0, 0, W, H);
    g.fillStyle = 'rgba(4, 3, 16, 0.55)';
    g.fillRect(fieldX, 0, fieldW, H);
    for (let i = 0; i < this.lanes; i++) {
      const x = fieldX + i * laneW;
      const tint = g.createLinearGradient(0, hitY - H * 0.45, 0, hitY);
      tint.addColorStop(0, 'rgba(0,0,0,0)');
      tint.addColorStop(1, `${LANE_COLORS[i % LANE_COLORS.length]}22`);
      g.fillStyle = tint;
      g.fillRect(x, hitY - H * 0.45, laneW, H * 0.45);
    }
    g.fillStyle = 'rgba(255,255,255,0.07)';
    for (let i = 0; i <= this.lanes; i++) g.fillRect(Math.round(fieldX + i * laneW) - 0.5, 0, 1, H);
    const glow = g.createLinearGradient(0, hitY - 14, 0, hitY + 14);
    glow.addColorStop(0, 'rgba(120,200,255,0)');
    glow.addColorStop(0.5, 'rgba(160,220,255,0.55)');
    glow.addColorStop(1, 'rgba(120,200,255,0)');
    g.fillStyle = glow;
    g.fillRect(fieldX, hitY - 14, fieldW, 28);
    g.fillStyle = 'rgba(235,245,255,0.9)';
    g.fillRect(fieldX, hitY - 1.5, fieldW, 3);
    this.bg = bg;

    // Fade under the score bar so notes come in softly.
    const fade = makeCanvas(W * d, 90 * d);
    g = fade.getContext('2d');
    g.scale(d, d);
    const f = g.createLinearGradient(0, 0, 0, 90);
    f.addColorStop(0, 'rgba(7,5,24,1)');
    f.addColorStop(1, 'rgba(7,5,24,0)');
    g.fillStyle = f;
    g.fillRect(0, 0, W, 90);
    this.fade = fade;

    // Note sprite, pre-scaled.
    const note = makeCanvas(noteW * d, noteH * d);
    g = note.getContext('2d');
    g.scale(d, d);
    const notePic = usable(this.pictures.key);
    if (notePic) {
      g.drawImage(notePic, 0, 0, noteW, noteH);
    } else {
      const ng = g.createLinearGradient(0, 0, 0, noteH);
      ng.addColorStop(0, '#ffffff');
      ng.addColorStop(0.5, '#7fe8ff');
      ng.addColorStop(1, '#2a7dff');
      g.fillStyle = ng;
      roundRect(g, 1, 1, noteW - 2, noteH - 2, Math.min(noteH / 2, 10));
      g.fill();
    }
    this.noteSprite = note;

    // Keys at rest and pressed.
    const key = (pic, pressed) => {
      const c = makeCanvas(laneW * d, keyH * d);
      const k = c.getContext('2d');
      k.scale(d, d);
      if (pic) {
        k.drawImage(pic, 0, 0, laneW, keyH);
      } else {
        const kg = k.createLinearGradient(0, 0, 0, keyH);
        kg.addColorStop(0, pressed ? '#dff6ff' : '#2b2f55');
        kg.addColorStop(1, pressed ? '#6fb8ff' : '#15172e');
        k.fillStyle = kg;
        roundRect(k, 2, 2, laneW - 4, keyH - 4, 8);
        k.fill();
      }
      return c;
    };
    this.keyUp = key(usable(this.pictures.piano), false);
    this.keyDown = key(usable(this.pictures.piano_down) || usable(this.pictures.piano), true);

    // Judgement words with their glow, drawn once: a blurred shadow every frame is costly.
    const size = Math.round(Math.min(34, fieldW / 9));
    this.words = {};
    for (const [grade, text] of Object.entries(GRADE_WORDS)) {
      const font = `800 ${size}px system-ui, "Segoe UI", Roboto, "DejaVu Sans", sans-serif`;
      const measure = makeCanvas(1, 1).getContext('2d');
      measure.font = font;
      const w = measure.measureText(text).width + 48;
      const h = size + 48;
      const c = makeCanvas(w * d, h * d);
      const k = c.getContext('2d');
      k.scale(d, d);
      k.font = font;
      k.textAlign = 'center';
      k.textBaseline = 'middle';
      k.shadowColor = GRADE_COLORS[grade];
      k.shadowBlur = 18;
      k.fillStyle = GRADE_COLORS[grade];
      k.fillText(text, w / 2, h / 2);
      this.words[grade] = c;
    }

    // Column of light over a held lane, and a shorter one flashing on a hit.
    const column = (h) => LANE_COLORS.slice(0, this.lanes).map((color) => {
      const c = makeCanvas(laneW * d, h * d);
      const k = c.getContext('2d');
      k.scale(d, d);
      const lg = k.createLinearGradient(0, 0, 0, h);
      lg.addColorStop(0, `${color}00`);
      lg.addColorStop(1, `${color}88`);
      k.fillStyle = lg;
      k.fillRect(0, 0, laneW, h);
      return c;
    });
    this.laneGlow = column(H * 0.5);
    this.flashGlow = column(H * 0.35);
  }

  // Draws a pre-scaled sprite at its own size on whole device pixels: no resampling.
  blit(img, x, y) {
    const d = this.dpr;
    this.g.drawImage(img, Math.round(x * d), Math.round(y * d));
  }

  hit(lane, grade, now) {
    const x = this.laneCenter(lane);
    const y = this.layout.hitY;
    const color = grade === 'miss' ? GRADE_COLORS.miss : LANE_COLORS[lane % LANE_COLORS.length];
    this.judgement = { grade, at: now };
    if (grade === 'miss') return;
    this.effects.push({ x, y, color, lane, at: now, big: grade === 'perfect' });
    const n = grade === 'perfect' ? 14 : 9;
    for (let i = 0; i < n; i++) {
      const a = Math.PI + (Math.PI * (i + Math.random())) / n;
      const v = 160 + Math.random() * 260;
      this.particles.push({ x, y, vx: Math.cos(a) * v, vy: Math.sin(a) * v, at: now, color });
    }
    if (this.particles.length > 200) this.particles.splice(0, this.particles.length - 200);
  }

  // Draws one frame at song time `t` (ms); returns how many notes it drew.
  render(t, notes, speed, pressed, now, progress) {
    const L = this.layout;
    if (!L) return 0;
    const g = this.g;
    const d = this.dpr;
    g.setTransform(1, 0, 0, 1, 0, 0);
    g.globalAlpha = 1;
    g.drawImage(this.bg, 0, 0);

    // Light adds up, as on a stage.
    g.globalCompositeOperation = 'lighter';
    for (let i = 0; i < this.lanes; i++) {
      if (!pressed[i]) continue;
      g.globalAlpha = 0.5;
      this.blit(this.laneGlow[i], L.fieldX + i * L.laneW, L.hitY - L.H * 0.5);
    }
    g.globalCompositeOperation = 'source-over';
    g.globalAlpha = 1;

    // Only the notes between just under the keys and the top of the screen.
    const tMin = t - ((L.H - L.hitY + L.noteH) / speed) * 1000;
    const tMax = t + ((L.hitY + L.noteH) / speed) * 1000;
    let drawn = 0;
    const nx = (L.laneW - L.noteW) / 2;
    for (let i = firstAtOrAfter(notes, tMin); i < notes.length; i++) {
      const n = notes[i];
      if (n.time > tMax) break;
      if (n.grade && n.grade !== 'miss') continue;
      const y = L.hitY - noteOffset(n.time, t, speed) - L.noteH / 2;
      g.globalAlpha = n.grade === 'miss' ? 0.28 : 1;
      this.blit(this.noteSprite, L.fieldX + n.lane * L.laneW + nx, y);
      drawn++;
    }
    g.globalAlpha = 1;

    for (let i = 0; i < this.lanes; i++) {
      this.blit(pressed[i] ? this.keyDown : this.keyUp, L.fieldX + i * L.laneW, L.hitY);
    }

    g.setTransform(d, 0, 0, d, 0, 0);
    g.globalCompositeOperation = 'lighter';
    this.drawEffects(g, now);
    g.globalCompositeOperation = 'source-over';
    g.setTransform(1, 0, 0, 1, 0, 0);
    g.drawImage(this.fade, 0, 0);
    g.setTransform(d, 0, 0, d, 0, 0);

    // Song progress along the top edge of the field.
    g.fillStyle = 'rgba(255,255,255,0.12)';
    g.fillRect(L.fieldX, 0, L.fieldW, 3);
    g.fillStyle = '#7fe8ff';
    g.fillRect(L.fieldX, 0, L.fieldW * Math.min(1, Math.max(0, progress)), 3);
    return drawn;
  }

  drawEffects(g, now) {
    const L = this.layout;
    g.lineCap = 'round';
    this.effects = this.effects.filter((e) => now - e.at < 380);
    for (const e of this.effects) {
      const k = (now - e.at) / 380;
      g.globalAlpha = 1 - k;
      g.strokeStyle = e.color;
      g.lineWidth = (e.big ? 6 : 4) * (1 - k) + 1;
      g.beginPath();
      g.arc(e.x, e.y, L.laneW * (0.25 + k * (e.big ? 0.75 : 0.55)), 0, Math.PI * 2);
      g.stroke();
      g.globalAlpha = (1 - k) * 0.6;
      g.setTransform(1, 0, 0, 1, 0, 0);
      this.blit(this.flashGlow[e.lane], e.x - L.laneW / 2, L.hitY - L.H * 0.35);
      g.setTransform(this.dpr, 0, 0, this.dpr, 0, 0);
    }
    this.particles = this.particles.filter((p) => now - p.at < 450);
    for (const p of this.particles) {
      const s = (now - p.at) / 1000;
      const k = s / 0.45;
      g.globalAlpha = 1 - k;
      g.fillStyle = p.color;
      const size = 4 * (1 - k) + 1.5;
      g.fillRect(p.x + p.vx * s - size / 2, p.y + p.vy * s + 500 * s * s - size / 2, size, size);
    }
    g.globalAlpha = 1;

    const j = this.judgement;
    if (j && now - j.at < 600) {
      const age = (now - j.at) / 600;
      const scale = age < 0.15 ? 1.35 - age * 2.3 : 1;
      const word = this.words[j.grade];
      const w = (word.width / this.dpr) * scale;
      const h = (word.height / this.dpr) * scale;
      const x = L.fieldX + L.fieldW / 2 - w / 2;
      const y = L.hitY - L.H * 0.22 - h / 2;
      g.globalAlpha = age > 0.7 ? (1 - age) / 0.3 : 1;
      if (scale === 1) {
        g.setTransform(1, 0, 0, 1, 0, 0);
        this.blit(word, x, y);
        g.setTransform(this.dpr, 0, 0, this.dpr, 0, 0);
      } else {
        g.drawImage(word, x, y, w, h);
      }
      g.globalAlpha = 1;
    }
  }
}
