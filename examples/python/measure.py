#!/usr/bin/env python3
"""From an impulse response to EQ bells, an FIR and a plot, with ameq.eq.

    measure.py [IR.wav] [--out PLOT.png] [--bells N] [--fs HZ] [--set DIR]

The impulse response is read from an audio file (WAV, FLAC, AIFF ...; first channel) at any rate,
or, without a file, generated at --fs: a room-like response with two low resonances, a presence
dip, reflections and a decaying diffuse tail. ameq.eq fits up to N bells and an FIR, as
ameq-autoeq does (a response at 44.1 kHz is resampled for the fit and its bells written for
44.1 kHz). The bells are printed in standard form, the measured, EQ and corrected curves drawn
into a PNG, and with --set the tool's files (bells.txt, fir.wav, response.csv, response.svg)
written into DIR.
"""
import argparse
import sys

import matplotlib

matplotlib.use("Agg")  # no display needed
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import ameq  # noqa: E402
import ameq.eq  # noqa: E402


def biquad(b, a, x):
    """x through the section b/a (a[0] = 1), from rest."""
    y, u1, u2 = np.empty(len(x)), 0.0, 0.0
    for k, v in enumerate(x):
        u = v - a[1] * u1 - a[2] * u2
        y[k] = b[0] * u + b[1] * u1 + b[2] * u2
        u1, u2 = u, u1
    return y


def generated_response(fs):
    """A room-like impulse response at fs: resonances, reflections and a noise tail."""
    n = fs // 2
    ir = np.zeros(n)
    ir[0] = 0.5
    for delay, gain in ((int(0.0031 * fs), -0.25), (int(0.0074 * fs), 0.15), (int(0.012 * fs), -0.1)):
        ir[delay] += 0.5 * gain
    t = np.arange(n) / fs
    rng = np.random.default_rng(6)
    ir += 0.01 * rng.standard_normal(n) * np.exp(-t / 0.08) * (t > 0.015)
    # a boost at 55 Hz (+9 dB), one at 140 Hz (+6 dB) and a dip at 3.2 kHz (-5 dB): standard
    # peaking sections at fs, so that they lie at these frequencies at any rate
    for fc, gain_db, q in ((55, 9.0, 3.0), (140, 6.0, 4.0), (3200, -5.0, 1.5)):
        ir = biquad(*ameq.peaking_coeffs(fc, gain_db, q, fs), ir)
    return ir


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("ir", nargs="?", help="impulse response, an audio file")
    ap.add_argument("--out", default="measure.png", help="PNG file to write (default measure.png)")
    ap.add_argument("--bells", type=int, default=6, help="most bells to place (default 6)")
    ap.add_argument("--fs", type=int, default=48000, help="rate of the generated response")
    ap.add_argument("--set", metavar="DIR", help="also write the tool's files into DIR")
    args = ap.parse_args(argv)
    try:
        if args.ir:
            result = ameq.eq.read_response(args.ir).fit(bells=args.bells)
        else:
            result = ameq.eq.fit_impulse(generated_response(args.fs), args.fs, name="generated room",
                                         bells=args.bells)
    except (ValueError, OSError) as e:
        raise SystemExit("measure.py: %s" % e)
    for note in result.notes:
        print(note, file=sys.stderr)

    print("bells for %d Hz (fitted at %d Hz), preamp %.1f dB"
          % (result.input_rate, result.fit_rate, result.preamp_db))
    for i, (fc, gain_db, q) in enumerate(result.bells, 1):
        print("bell %d: %8.1f Hz  %+5.1f dB  Q %.2f" % (i, fc, gain_db, q))
    f = result.figures
    print("rms deviation in the band: %.2f dB before, %.2f dB after the bells, %.2f dB with the FIR"
          % (f["rms_before"], f["rms_after"], f.get("rms_with_fir", f["rms_after"])))
    if args.set:
        for path in result.write(args.set):
            print("wrote", path)

    freq, curves = result.freq[1:], {k: v[1:] for k, v in result.curves.items()}
    fig, ax = plt.subplots(figsize=(9, 4.5))
    ax.semilogx(freq, curves["smoothed"], label="measured, smoothed")
    ax.semilogx(freq, curves["bells_eq"], label="EQ (%d bells)" % len(result.bells))
    ax.semilogx(freq, curves["corrected"], label="corrected by the bells")
    ax.axvspan(f["band_lo"], f["band_hi"], color="0.9", zorder=0)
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
