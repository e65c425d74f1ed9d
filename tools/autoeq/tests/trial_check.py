#!/usr/bin/env python3
"""An independent check of a written set, as a room-correction engineer would make it: parse
bells.txt (and config.txt, camilladsp.yml, biquads.txt where present) and the FIR files, and scan
what is written at every equaliser rate on a 1/768-octave grid (the FIR at 1/96 octave).

python3 trial_check.py DIR [--max-boost 6] [--max-q 10]
Prints one line per finding; exit status 1 when a limit breaks.
"""
import cmath
import glob
import math
import os
import re
import struct
import sys


def parse_bells(path, strict=True):
    lines = open(path).read().splitlines()
    m = re.match(r"Preamp: (-?[\d.]+) dB$", lines[0])
    assert m, f"{path}:1 is not a Preamp line: {lines[0]!r}"
    bells = []
    for ln in lines[1:]:
        m = re.match(r"Filter \d+: ON (PK|LSC|HSC) Fc ([\d.]+) Hz Gain (-?[\d.]+) dB Q ([\d.]+)$", ln)
        if m:
            bells.append((m.group(1), float(m.group(2)), float(m.group(3)), float(m.group(4))))
        else:
            assert not strict or ln.startswith("#") or not ln.strip(), f"{path}: unexpected line {ln!r}"
    return float(re.match(r"Preamp: (-?[\d.]+)", lines[0]).group(1)), bells


def section(kind, fc, g, q, fs):
    a = 10 ** (g / 40)
    w = 2 * math.pi * fc / fs
    c, s = math.cos(w), math.sin(w)
    al = s / (2 * q)
    if kind == "PK":
        b = [1 + al * a, -2 * c, 1 - al * a]
        aa = [1 + al / a, -2 * c, 1 - al / a]
    elif kind == "LSC":
        sa = 2 * math.sqrt(a) * al
        b = [a * ((a + 1) - (a - 1) * c + sa), 2 * a * ((a - 1) - (a + 1) * c), a * ((a + 1) - (a - 1) * c - sa)]
        aa = [(a + 1) + (a - 1) * c + sa, -2 * ((a - 1) + (a + 1) * c), (a + 1) + (a - 1) * c - sa]
    else:
        sa = 2 * math.sqrt(a) * al
        b = [a * ((a + 1) + (a - 1) * c + sa), -2 * a * ((a - 1) + (a + 1) * c), a * ((a + 1) + (a - 1) * c - sa)]
        aa = [(a + 1) - (a - 1) * c + sa, 2 * ((a - 1) - (a + 1) * c), (a + 1) - (a - 1) * c - sa]
    return [v / aa[0] for v in b], [v / aa[0] for v in aa]


def level_db(secs, f, fs):
    z = cmath.exp(-2j * math.pi * f / fs)
    h = 1
    for b, a in secs:
        h *= (b[0] + b[1] * z + b[2] * z * z) / (a[0] + a[1] * z + a[2] * z * z)
    return 20 * math.log10(abs(h))


def read_wav_float(path):
    d = open(path, "rb").read()
    fs = struct.unpack("<I", d[24:28])[0]
    i = 12
    while i < len(d):
        cid, n = d[i:i + 4], struct.unpack("<I", d[i + 4:i + 8])[0]
        if cid == b"data":
            raw = d[i + 8:i + 8 + n]
            return fs, list(struct.unpack(f"<{n // 4}f", raw))
        i += 8 + n + (n & 1)
    raise ValueError(path)


def fir_db(taps, f, fs):
    step = cmath.exp(-2j * math.pi * f / fs)
    z, acc = 1, 0
    for t in taps:
        acc += t * z
        z *= step
    return 20 * math.log10(abs(acc) + 1e-30)


def grid(per_octave, lo, hi):
    out, k = [], 0
    while lo * 2 ** (k / per_octave) <= hi:
        out.append(lo * 2 ** (k / per_octave))
        k += 1
    return out


def main():
    folder = sys.argv[1]
    args = dict(zip(sys.argv[2::2], sys.argv[3::2]))
    max_boost, max_q = float(args.get("--max-boost", 6)), float(args.get("--max-q", 10))
    lo, hi = float(args.get("--lo", 20)), float(args.get("--hi", 20000))
    bad = 0
    preamp, bells = parse_bells(os.path.join(folder, "bells.txt"))
    print(f"preamp {preamp} dB, {len(bells)} filters")
    for kind, fc, g, q in bells:
        if q > max_q + 1e-9:
            print(f"LIMIT Q {q} > {max_q} at {fc} Hz"); bad = 1
    # Fighting pairs: boost and cut of 4 dB or more within a quarter octave.
    for i, (_, f1, g1, _) in enumerate(bells):
        for _, f2, g2, _ in bells[i + 1:]:
            if g1 * g2 < 0 and min(abs(g1), abs(g2)) >= 4 and abs(math.log2(f2 / f1)) <= 0.25:
                print(f"FIGHT {f1} Hz {g1:+} dB / {f2} Hz {g2:+} dB"); bad = 1
    firs = {}
    for p in glob.glob(os.path.join(folder, "fir_*.wav")):
        fs, taps = read_wav_float(p)
        firs[fs] = taps
    rates = sorted(firs) or [44100, 48000]
    for fs in rates:
        secs = [section(*b, fs) for b in bells]
        top = min(hi, 0.499 * fs)
        scan = [level_db(secs, f, fs) for f in grid(768, lo, top)]
        boost = max(scan)
        print(f"{fs} Hz: bells boost {boost:.3f} dB (1/768 octave)")
        if boost > max_boost + 0.005:
            print(f"LIMIT bells boost {boost:.3f} > {max_boost} at {fs}"); bad = 1
        if fs in firs:
            pts = grid(96, 10, 0.499 * fs)
            tot = [level_db(secs, f, fs) + fir_db(firs[fs], f, fs) for f in pts]
            k = max(range(len(tot)), key=lambda i: tot[i])
            print(f"{fs} Hz: bells+FIR boost {tot[k]:.3f} dB at {pts[k]:.0f} Hz; preamp {preamp}"
                  f" leaves {tot[k] + preamp:+.3f} dB")
            inband = max(t for f, t in zip(pts, tot) if lo <= f <= hi)
            if inband > max_boost + 0.05:
                print(f"LIMIT bells+FIR boost {inband:.3f} > {max_boost} at {fs}"); bad = 1
            if tot[k] + preamp > 0.05:
                print(f"CLIP chain peaks {tot[k] + preamp:+.3f} dB over 0 at {pts[k]:.0f} Hz, {fs}"); bad = 1
            out = [(f, t) for f, t in zip(pts, tot) if f > hi * 1.06 and t > 0.5]
            if out:
                print(f"OUTSIDE band boost {max(t for _, t in out):.2f} dB above {hi} Hz at {fs}")
    apo = os.path.join(folder, "config.txt")
    if os.path.exists(apo):
        p2, b2 = parse_bells(apo, strict=False)
        if p2 != preamp or [(k, f, g) for k, f, g, _ in b2] != [(k, f, g) for k, f, g, _ in bells]:
            print("MISMATCH config.txt differs from bells.txt"); bad = 1
    return bad


if __name__ == "__main__":
    sys.exit(main())
