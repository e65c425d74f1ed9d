#!/usr/bin/env python3
"""Measurements as a user has them, for trying the tool by hand: a loudspeaker in a room at three
seats (impulse responses at 44.1, 48 and 96 kHz, as 16- and 24-bit PCM and float WAV), text exports
of it as measurement programs write them, a headphone on an ear simulator, a tweeter, a subwoofer, a
loudspeaker with a 40 Hz high-pass, microphone calibrations and a target curve.

Plain Python (no numpy), deterministic: python3 trial_inputs.py OUTDIR
"""
import cmath
import math
import os
import random
import struct
import sys

ROOM = (5.3, 4.1, 2.7)
SOURCE = (0.7, 1.1, 1.0)
SEATS = {"seat1": (3.2, 2.1, 1.1), "seat2": (3.4, 2.1, 1.1), "seat3": (3.2, 2.4, 1.15)}
C = 343.0


def modes(top_hz=300.0):
    lx, ly, lz = ROOM
    out = []
    for nx in range(0, 8):
        for ny in range(0, 8):
            for nz in range(0, 5):
                if nx == ny == nz == 0:
                    continue
                f = C / 2 * math.sqrt((nx / lx) ** 2 + (ny / ly) ** 2 + (nz / lz) ** 2)
                if f < top_hz:
                    out.append((f, (nx, ny, nz), 3 - [nx, ny, nz].count(0)))
    return out


def shape(n, p):
    lx, ly, lz = ROOM
    return (math.cos(n[0] * math.pi * p[0] / lx) * math.cos(n[1] * math.pi * p[1] / ly)
            * math.cos(n[2] * math.pi * p[2] / lz))


def room_ir(seat, fs, seconds=0.5, highpass_hz=35.0, seed=1):
    """Direct sound, a few image reflections, a modal sum below about 300 Hz, a diffuse tail."""
    n = int(fs * seconds)
    x = [0.0] * n
    rnd = random.Random(seed)
    onset = int(0.002 * fs)
    d = math.dist(SOURCE, seat)
    t0 = onset + d / C * fs
    def add_pulse(t, a):
        i = int(t)
        fr = t - i
        if 0 <= i < n - 1:
            x[i] += a * (1 - fr)
            x[i + 1] += a * fr
    add_pulse(t0, 1.0)
    lx, ly, lz = ROOM
    images = [(-SOURCE[0], SOURCE[1], SOURCE[2]), (2 * lx - SOURCE[0], SOURCE[1], SOURCE[2]),
              (SOURCE[0], -SOURCE[1], SOURCE[2]), (SOURCE[0], 2 * ly - SOURCE[1], SOURCE[2]),
              (SOURCE[0], SOURCE[1], -SOURCE[2]), (SOURCE[0], SOURCE[1], 2 * lz - SOURCE[2])]
    for im in images:
        di = math.dist(im, seat)
        add_pulse(onset + di / C * fs, 0.6 * d / di)
    # Modal sum: damped sines starting at the direct sound.
    for f, nv, cls in modes():
        rt = {1: 0.55, 2: 0.45, 3: 0.38}[cls]
        tau = rt / 6.91
        a = 0.02 * shape(nv, SOURCE) * shape(nv, seat) * (30.0 / max(f, 30.0))
        w = 2 * math.pi * f / fs
        dec = math.exp(-1.0 / (tau * fs))
        amp = a
        for i in range(int(t0), min(n, int(t0 + 5 * rt * fs))):
            x[i] += amp * math.sin(w * (i - t0))
            amp *= dec
    # Diffuse tail, decaying with RT 0.4 s, from 8 ms after the direct sound.
    dec = math.exp(-6.91 / (0.4 * fs))
    amp = 0.02
    for i in range(int(t0 + 0.008 * fs), n):
        x[i] += amp * rnd.gauss(0, 1)
        amp *= dec
    for i in range(n):
        x[i] += 1e-5 * rnd.gauss(0, 1)
    if highpass_hz:
        butter(x, highpass_hz, fs, True)
        butter(x, highpass_hz, fs, True)
    return x


def butter(x, fc, fs, high):
    w = 2 * math.pi * fc / fs
    al = math.sin(w) / math.sqrt(2)
    c = math.cos(w)
    a0 = 1 + al
    if high:
        b = [(1 + c) / 2 / a0, -(1 + c) / a0, (1 + c) / 2 / a0]
    else:
        b = [(1 - c) / 2 / a0, (1 - c) / a0, (1 - c) / 2 / a0]
    a1, a2 = -2 * c / a0, (1 - al) / a0
    x1 = x2 = y1 = y2 = 0.0
    for i, v in enumerate(x):
        y = b[0] * v + b[1] * x1 + b[2] * x2 - a1 * y1 - a2 * y2
        x2, x1, y2, y1 = x1, v, y1, y
        x[i] = y


def write_wav(path, x, fs, kind):
    peak = max(abs(v) for v in x)
    g = 0.5 / peak
    if kind == "pcm16":
        data = b"".join(struct.pack("<h", int(round(v * g * 32767))) for v in x)
        fmt, bits = 1, 16
    elif kind == "pcm24":
        data = b"".join(struct.pack("<i", int(round(v * g * 8388607)))[:3] for v in x)
        fmt, bits = 1, 24
    else:
        data = b"".join(struct.pack("<f", v * g) for v in x)
        fmt, bits = 3, 32
    ba = bits // 8
    hdr = struct.pack("<4sI4s4sIHHIIHH4sI", b"RIFF", 36 + len(data), b"WAVE", b"fmt ", 16, fmt, 1,
                      fs, fs * ba, ba, bits, b"data", len(data))
    with open(path, "wb") as f:
        f.write(hdr + data)


def dft_at(x, fs, f):
    w = -2j * math.pi * f / fs
    step = cmath.exp(w)
    z = 1 + 0j
    acc = 0j
    for v in x:
        acc += v * z
        z *= step
    return acc


def octave_points(per_octave, top):
    pts = []
    k = 0
    while True:
        f = 20.0 * 2 ** (k / per_octave)
        if f > top * 1.0001:
            break
        pts.append(f)
        k += 1
    if abs(pts[-1] - top) / top > 1e-3 and top == 20000.0:
        pts.append(20000.0)
    return pts


def bell_db(f, fc, g, q):
    """Level of an analogue peaking section (the standard one), dB."""
    a = 10 ** (g / 40)
    s = 1j * f / fc
    h = (s * s + s * (a / q) + 1) / (s * s + s / (a * q) + 1)
    return 20 * math.log10(abs(h))


def butter_db(f, fc, order, high):
    r = (f / fc) if high else (fc / f)
    return -10 * math.log10(1 + r ** (-2 * order))


def write_text(path, rows, sep, header, phase, decimal_comma=False):
    with open(path, "w", newline="") as out:
        for h in header:
            out.write(h + "\n")
        for f, db, ph in rows:
            vals = [f"{f:.4f}", f"{db:.4f}"] + ([f"{ph:.3f}"] if phase else [])
            if decimal_comma:
                vals = [v.replace(".", ",") for v in vals]
            out.write(sep.join(vals) + "\n")


def analytic_rows(points, level):
    rnd = random.Random(7)
    return [(f, level(f) + 0.15 * rnd.gauss(0, 1), 0.0) for f in points]


def main(outdir):
    os.makedirs(outdir, exist_ok=True)
    kinds = {44100: "pcm16", 48000: "pcm24", 96000: "float"}
    seat_irs = {}
    for fs, kind in kinds.items():
        for i, (name, pos) in enumerate(SEATS.items()):
            x = room_ir(pos, fs, seed=i + 1)
            write_wav(os.path.join(outdir, f"room_{name}_{fs}_{kind}.wav"), x, fs, kind)
            if fs == 48000:
                seat_irs[name] = x
    hp40 = room_ir(SEATS["seat1"], 48000, highpass_hz=40.0)
    butter(hp40, 40.0, 48000, True)  # 6th order in all: a steep 40 Hz high-pass
    write_wav(os.path.join(outdir, "room_hp40_48000_pcm24.wav"), hp40, 48000, "pcm24")

    # Text exports of seat 1: 1/24 octave to 19.9 kHz (the grid's last point below 20 kHz) and
    # 1/48 octave ending at 20 kHz, in the forms programs write.
    ir = seat_irs["seat1"][:int(0.3 * 48000)]
    for per, top in ((24, 19900.0), (48, 20000.0)):
        pts = octave_points(per, top)
        rows = []
        for f in pts:
            h = dft_at(ir, 48000, f)
            rows.append((f, 20 * math.log10(abs(h) + 1e-12) + 94.0, math.degrees(cmath.phase(h))))
        write_text(os.path.join(outdir, f"room_1_{per}_comma.csv"), rows, ",",
                   ['"Frequency (Hz)","SPL (dB)","Phase (degrees)"'], True)
        write_text(os.path.join(outdir, f"room_1_{per}_semicolon.csv"), rows, ";",
                   ["* Measurement data measured by a program", "* Freq(Hz);SPL(dB)"], False,
                   decimal_comma=True)
        write_text(os.path.join(outdir, f"room_1_{per}_tab.txt"), rows, "\t",
                   ["Freq(Hz)\tSPL(dB)\tPhase(deg)"], True)

    pts = octave_points(48, 20000.0)
    headphone = lambda f: (bell_db(f, 3000, 10, 1.2) + bell_db(f, 6200, 6, 6) + bell_db(f, 8800, -9, 8)
                           + bell_db(f, 12500, 5, 5) + bell_db(f, 80, 3, 0.7) + butter_db(f, 25000, 2, False))
    write_text(os.path.join(outdir, "headphone.txt"), analytic_rows(pts, lambda f: 100 + headphone(f)),
               " ", ["* headphone on an ear simulator", "Frequency Level"], False)
    tweeter = lambda f: 88 + butter_db(f, 2000, 4, True) + bell_db(f, 9000, 2, 2)
    write_text(os.path.join(outdir, "tweeter.txt"), analytic_rows(pts, tweeter), "\t", ["Hz\tdB"], False)
    sub = lambda f: 95 + butter_db(f, 80, 4, False) + bell_db(f, 42, 8, 6) + bell_db(f, 63, -6, 5)
    sub_pts = [f for f in octave_points(48, 500.0)]
    write_text(os.path.join(outdir, "subwoofer.txt"), analytic_rows(sub_pts, sub), ",", ["Freq,dB"], False)

    cal = [(f, 0.5 * math.log2(f / 1000) if f > 1000 else -1.5 * max(0, math.log2(100 / f)), 0.0)
           for f in octave_points(12, 20000.0)]
    with open(os.path.join(outdir, "mic_cal_quoted.txt"), "w") as out:
        out.write('"Sens Factor =-1.2dB, AGain =0dB, SERNO: 8000000"\n')
        for f, db, _ in cal:
            out.write(f"{f:.2f}\t{db:.2f}\n")
    with open(os.path.join(outdir, "mic_cal_plain.txt"), "w") as out:
        out.write("Sens Factor =-1.2dB\n")
        for f, db, _ in cal:
            out.write(f"{f:.2f} {db:.2f} 0\n")
    with open(os.path.join(outdir, "target.txt"), "w") as out:
        out.write("# house curve\n")
        for f, db in ((20, 5), (60, 4), (200, 1), (1000, 0), (10000, -3), (20000, -5)):
            out.write(f"{f} {db}\n")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "trial-inputs")
