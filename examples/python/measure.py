#!/usr/bin/env python3
"""From an impulse response to a few EQ bells and a plot.

    measure.py [IR.wav] [--out PLOT.png] [--bells N] [--fs HZ]

The impulse response is read from a 16- or 24-bit PCM WAV file (first channel), or, without a
file, generated: a room-like response with two low resonances, a presence dip, reflections and a
decaying diffuse tail. Its levels are smoothed to 1/6 octave on nine threads, a correction curve
towards a flat target is formed within 30 Hz .. 16 kHz, and the library's bell search places up to
N bells on the grid, one at a time. The measured, corrected and EQ curves are drawn into a PNG.
"""
import argparse
import sys
import wave

import matplotlib

matplotlib.use("Agg")  # no display needed
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import ameq  # noqa: E402


def read_wav(path):
    """Samples of the first channel in -1 .. 1 and the sample rate of a 16/24-bit PCM WAV file."""
    with wave.open(path, "rb") as w:
        width, channels, fs = w.getsampwidth(), w.getnchannels(), w.getframerate()
        raw = w.readframes(w.getnframes())
    if width == 2:
        samples = np.frombuffer(raw, dtype="<i2").astype(np.float64) / 32768.0
    elif width == 3:
        b = np.frombuffer(raw, dtype=np.uint8).reshape(-1, 3).astype(np.int32)
        v = b[:, 0] | (b[:, 1] << 8) | (b[:, 2] << 16)
        samples = np.where(v >= 1 << 23, v - (1 << 24), v).astype(np.float64) / float(1 << 23)
    else:
        raise SystemExit("%s: %d-bit samples; 16 or 24 bits are read" % (path, 8 * width))
    return samples[::channels], fs


def generated_response(fs):
    """A room-like impulse response: resonances, reflections and a noise tail."""
    n = fs // 2
    ir = np.zeros(n)
    ir[0] = 1.0
    for delay, gain in ((int(0.0031 * fs), -0.25), (int(0.0074 * fs), 0.15), (int(0.012 * fs), -0.1)):
        ir[delay] += gain
    t = np.arange(n) / fs
    rng = np.random.default_rng(6)
    ir += 0.02 * rng.standard_normal(n) * np.exp(-t / 0.08) * (t > 0.015)
    # a boost at 55 Hz (+9 dB), one at 140 Hz (+6 dB) and a dip at 3.2 kHz (-5 dB)
    # (standard peaking sections, so that any rate has them where they are named)
    for fc, gain_db, q in ((55, 9.0, 3.0), (140, 6.0, 4.0), (3200, -5.0, 1.5)):
        ir = biquad(*ameq.peaking_coeffs(fc, gain_db, q, fs), ir)
    return ir


def biquad(b, a, x):
    """x through the section b/a (a[0] = 1), from rest."""
    y, u1, u2 = np.empty(len(x)), 0.0, 0.0
    for k, v in enumerate(x):
        u = v - a[1] * u1 - a[2] * u2
        y[k] = b[0] * u + b[1] * u1 + b[2] * u2
        u1, u2 = u, u1
    return y


def at_design_rate(ir, fs):
    """The response at 48000 Hz, the rate the library designs its bells for (at 44100 Hz they
    would land at the wrong frequencies)."""
    if fs == ameq.BELL_NATIVE_RATE:
        return ir, fs
    try:
        from scipy.signal import resample_poly
    except ImportError:
        raise SystemExit("measure.py: the response is at %d Hz; resampling it to %d Hz needs scipy"
                         % (fs, ameq.BELL_NATIVE_RATE))
    g = np.gcd(fs, ameq.BELL_NATIVE_RATE)
    print("resampled from %d Hz to %d Hz" % (fs, ameq.BELL_NATIVE_RATE))
    return resample_poly(ir, ameq.BELL_NATIVE_RATE // g, fs // g), ameq.BELL_NATIVE_RATE


def nearest_gain_index(db):
    return int(np.argmin(np.abs(ameq.GAIN_DB_GRID - db)))


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("wav", nargs="?", help="impulse response, 16- or 24-bit PCM WAV")
    ap.add_argument("--out", default="measure.png", help="PNG file to write (default measure.png)")
    ap.add_argument("--bells", type=int, default=6, help="most bells to place (default 6)")
    ap.add_argument("--fs", type=int, default=48000, help="rate of the generated response")
    args = ap.parse_args(argv)
    ir, fs = read_wav(args.wav) if args.wav else (generated_response(args.fs), args.fs)
    ir, fs = at_design_rate(ir, fs)

    nfft = 16384
    freq = np.arange(nfft // 2 + 1) * fs / nfft
    levels = ameq.fdNormalizeMagn(ameq.fdMagndB(ameq.rFFT(ir, nfft)))
    smoothed = ameq.smoothParallel(ameq.fdpHannSmoothing, levels, octaves=1 / 6)

    w = 2 * np.pi * freq / fs
    phi = np.sin(w / 2) ** 2
    trig = np.stack([np.cos(w), np.cos(2 * w), np.sin(w), np.sin(2 * w)], axis=1)
    window = ameq.fdAeqCorrUpdateCurve(ameq.FreqLog(freq), 30.0, 16000.0, 0.0, 0.5, 0.5)
    wanted = -smoothed * window
    corr, phase = wanted.copy(), np.zeros(freq.size)
    bells = []
    for _ in range(args.bells):
        runs, peak, centre = ameq.fdAeqIirFindBellFreq(freq, corr)
        if runs == 0:
            break
        freqHz = int(round(freq[centre]))
        gainIdx = nearest_gain_index(corr[peak])
        if gainIdx == ameq.GAIN_IDX_FLAT:
            break
        score, qIdx = ameq.fdAeqIirFindBellQ(centre, corr, phi, freqHz, gainIdx, ameq.Q_IDX_MAX, fs)
        if qIdx is None or score <= 0:
            break
        corr, phase = ameq.fdAeqIirApplyBell(corr, phi, trig, freqHz, gainIdx, qIdx, phase, fs)
        bells.append((freqHz, gainIdx, qIdx))
        print("bell %d: %6d Hz  %+5.1f dB  Q %g" % (len(bells), freqHz, ameq.GAIN_DB_GRID[gainIdx],
                                                    ameq.Q_GRID[qIdx]))
    eq = wanted - corr  # the level of all bells together
    band = window > 0
    print("rms deviation in the band: %.2f dB before, %.2f dB after"
          % (np.sqrt(np.mean(smoothed[band] ** 2)), np.sqrt(np.mean((smoothed + eq)[band] ** 2))))

    fig, ax = plt.subplots(figsize=(9, 4.5))
    ax.semilogx(freq[1:], smoothed[1:], label="measured, 1/6 octave")
    ax.semilogx(freq[1:], eq[1:], label="EQ (%d bells)" % len(bells))
    ax.semilogx(freq[1:], (smoothed + eq)[1:], label="corrected")
    ax.set_xlim(20, 20000)
    ax.set_ylim(-20, 15)
    ax.set_xlabel("frequency (Hz)")
    ax.set_ylabel("level (dB)")
    ax.grid(True, which="both", alpha=0.3)
    ax.legend()
    fig.tight_layout()
    fig.savefig(args.out, dpi=100)
    print("wrote", args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
