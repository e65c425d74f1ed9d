// The response plot: curves in dB over a logarithmic frequency axis on a canvas, zoomed with the
// mouse wheel (double click: the whole band again), with a readout of every curve and bell at the
// frequency under the pointer.
const SERIES = [
  { key: 'measured', label: 'measured', color: '#b8b8b8' },
  { key: 'smoothed', label: 'smoothed', color: '#1f5fbf' },
  { key: 'target', label: 'target', color: '#2a9d3a' },
  { key: 'corrected', label: 'corrected', color: '#d2691e' },
  { key: 'bells_eq', label: 'EQ (bells)', color: '#8e44ad' },
];
const PAD = { left: 48, right: 12, top: 12, bottom: 28 };

// The level in dB of a standard peaking section (fc, gain, q) at f, for an equaliser at fs.
function bellDb(b, f, fs) {
  const A = Math.pow(10, b.gain / 40), w0 = (2 * Math.PI * b.fc) / fs, alpha = Math.sin(w0) / (2 * b.q);
  const cw = Math.cos(w0), w = (2 * Math.PI * f) / fs;
  const num = [1 + alpha * A, -2 * cw, 1 - alpha * A], den = [1 + alpha / A, -2 * cw, 1 - alpha / A];
  const mag2 = (c) => {
    const re = c[0] + c[1] * Math.cos(w) + c[2] * Math.cos(2 * w), im = -c[1] * Math.sin(w) - c[2] * Math.sin(2 * w);
    return re * re + im * im;
  };
  return 10 * Math.log10(mag2(num) / mag2(den));
}

export class ResponsePlot {
  constructor(canvas, readout) {
    this.canvas = canvas;
    this.readout = readout;
    this.result = null;
    canvas.addEventListener('mousemove', (e) => this.#hover(e));
    canvas.addEventListener('mouseleave', () => { this.readout.textContent = ''; this.draw(); });
    canvas.addEventListener('wheel', (e) => this.#zoom(e), { passive: false });
    canvas.addEventListener('dblclick', () => { this.#resetRange(); this.draw(); });
  }

  show(result) {
    this.result = result;
    this.fs = result.fitRate;
    this.#resetRange();
    this.draw();
  }

  #resetRange() {
    this.lo = 10;
    this.hi = (this.fs ?? 48000) / 2;
  }

  #x(f) {
    const w = this.canvas.width - PAD.left - PAD.right;
    return PAD.left + (w * Math.log(f / this.lo)) / Math.log(this.hi / this.lo);
  }
  #f(x) {
    const w = this.canvas.width - PAD.left - PAD.right;
    return this.lo * Math.pow(this.hi / this.lo, (x - PAD.left) / w);
  }
  #y(db) {
    const h = this.canvas.height - PAD.top - PAD.bottom;
    return PAD.top + (h * (this.top - db)) / (this.top - this.bottom);
  }

  #levelRange() {
    const { curves } = this.result;
    let top = -Infinity, bottom = Infinity;
    for (let k = 1; k < curves.freq.length; ++k) {
      const f = curves.freq[k];
      if (f < this.lo || f > this.hi) continue;
      for (const s of SERIES.slice(1)) {
        const v = curves[s.key]?.[k];
        if (Number.isFinite(v)) { top = Math.max(top, v); bottom = Math.min(bottom, v); }
      }
    }
    this.top = Math.ceil((Number.isFinite(top) ? top : 10) / 5) * 5 + 5;
    this.bottom = Math.floor((Number.isFinite(bottom) ? bottom : -10) / 5) * 5 - 5;
  }

  #grid(g) {
    g.strokeStyle = '#e2e2e2';
    g.fillStyle = '#555';
    g.font = '11px sans-serif';
    for (let decade = 1; decade <= 100000; decade *= 10)
      for (const m of [1, 2, 5]) {
        const f = decade * m;
        if (f < this.lo || f > this.hi) continue;
        const x = this.#x(f);
        g.beginPath(); g.moveTo(x, PAD.top); g.lineTo(x, this.canvas.height - PAD.bottom); g.stroke();
        g.fillText(f >= 1000 ? `${f / 1000}k` : String(f), x - 8, this.canvas.height - 10);
      }
    for (let db = this.bottom; db <= this.top; db += 5) {
      const y = this.#y(db);
      g.beginPath(); g.moveTo(PAD.left, y); g.lineTo(this.canvas.width - PAD.right, y); g.stroke();
      g.fillText(`${db} dB`, 4, y + 4);
    }
  }

  #curve(g, values, color) {
    const { freq } = this.result.curves;
    g.strokeStyle = color;
    g.lineWidth = 1.5;
    g.beginPath();
    let started = false;
    for (let k = 1; k < freq.length; ++k) {
      if (freq[k] < this.lo || freq[k] > this.hi || !Number.isFinite(values[k])) continue;
      const x = this.#x(freq[k]), y = this.#y(values[k]);
      started ? g.lineTo(x, y) : g.moveTo(x, y);
      started = true;
    }
    g.stroke();
    g.lineWidth = 1;
  }

  draw(cursorX) {
    const g = this.canvas.getContext('2d');
    g.fillStyle = '#fff';
    g.fillRect(0, 0, this.canvas.width, this.canvas.height);
    if (!this.result) return;
    this.#levelRange();
    this.#grid(g);
    g.save();
    g.beginPath();
    g.rect(PAD.left, PAD.top, this.canvas.width - PAD.left - PAD.right, this.canvas.height - PAD.top - PAD.bottom);
    g.clip();
    for (const s of SERIES) if (this.result.curves[s.key]) this.#curve(g, this.result.curves[s.key], s.color);
    g.restore();
    let x = 0;
    for (const s of SERIES) {
      g.fillStyle = s.color;
      g.fillText(s.label, PAD.left + 8 + x, PAD.top + 12);
      x += g.measureText(s.label).width + 16;
    }
    if (cursorX !== undefined) {
      g.strokeStyle = '#333';
      g.beginPath(); g.moveTo(cursorX, PAD.top); g.lineTo(cursorX, this.canvas.height - PAD.bottom); g.stroke();
    }
  }

  #cursorX(e) {
    const rect = this.canvas.getBoundingClientRect();
    return ((e.clientX - rect.left) * this.canvas.width) / rect.width;
  }

  #hover(e) {
    if (!this.result) return;
    const x = this.#cursorX(e);
    const { freq } = this.result.curves;
    const f = this.#f(x);
    const k = Math.max(1, Math.min(freq.length - 1, Math.round((f / freq[1]))));
    const parts = [`${freq[k].toFixed(1)} Hz`];
    for (const s of SERIES) {
      const v = this.result.curves[s.key]?.[k];
      if (Number.isFinite(v)) parts.push(`${s.label} ${v.toFixed(2)} dB`);
    }
    this.result.bells.forEach((b, i) => parts.push(`bell ${i + 1} ${bellDb(b, freq[k], this.fs).toFixed(2)} dB`));
    this.readout.textContent = parts.join(' · ');
    this.draw(x);
  }

  #zoom(e) {
    if (!this.result) return;
    e.preventDefault();
    const f = this.#f(this.#cursorX(e)), factor = e.deltaY > 0 ? 1.25 : 0.8;
    const lo = f * Math.pow(this.lo / f, factor), hi = f * Math.pow(this.hi / f, factor);
    this.lo = Math.max(1, lo);
    this.hi = Math.min(this.fs / 2, hi);
    if (this.hi / this.lo < 1.5) { this.lo = f / 1.22; this.hi = f * 1.22; }
    this.draw();
  }
}
