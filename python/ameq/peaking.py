"""Bells in standard form: the peaking section that equalisers design, and the grid bells of the
library's search turned into it.

The standard peaking section of centre fc (Hz), gain (dB) and Q at a sample rate fs is the
bilinear transform, pre-warped to fc, of H(s) = (s^2 + s*A/Q + 1)/(s^2 + s/(A*Q) + 1) with
A = 10^(gain/40): with w0 = 2*pi*fc/fs and alpha = sin(w0)/(2*Q),
    b = (1 + alpha*A, -2*cos(w0), 1 - alpha*A),   a = (1 + alpha/A, -2*cos(w0), 1 - alpha/A),
both divided by a[0]. It peaks (or dips) by gain dB at fc, at any rate.

A grid bell (freqHz, gainIdx, qIdx) is the same section: the library designs the prototype
(s^2 + s*V/Qe + 1)/(s^2 + s/Qe + 1) (the reciprocal for a cut) with V the grid's linear gain and Qe
the grid Q scaled by ameq.effectiveBellQ, so its standard Q is Qe/A. Its centre is freqHz at
48000 Hz; at any other rate the library pre-warps with ameq.bellDesignRate(freqHz) in place of
fs, so the section's centre lies at freqHz*fs/bellDesignRate(freqHz) (freqHz itself at 96000 Hz
above 60 Hz).
"""
import math

import numpy as np

from . import _checks as c
from ._codes_load import DEFINES, functions as _header_functions, table as _table
from .autoeq import _check_bell, _positive_rate

_funcs = _header_functions()
_design_rate = _funcs["ameq_bell_design_rate"]
_effective_q = _funcs["ameq_effective_bell_q"]
_GAIN_DB = _table("ameq_gain_db_grid")
_Q = _table("ameq_q_grid")
_NATIVE_RATE = DEFINES["AMEQ_BELL_NATIVE_RATE"]


def _section_args(fc, gain_db, q, fs):
    fs = c.f64("fs", fs, finite=True)
    if not fs > 0:
        raise ValueError("fs: the sample rate must be positive, got %r" % fs)
    fc = c.f64("fc", fc, finite=True)
    if not 0 < fc < fs / 2:
        raise ValueError("fc: %r Hz lies outside 0 .. fs/2 (exclusive) at fs %r" % (fc, fs))
    q = c.f64("q", q, finite=True)
    if not q > 0:
        raise ValueError("q: must be positive, got %r" % q)
    return fc, c.f64("gain_db", gain_db, finite=True), q, fs


def peaking_coeffs(fc, gain_db, q, fs):
    """The standard peaking section's coefficients (see help(ameq.peaking)).

    fc  centre, Hz, 0 < fc < fs/2.   gain_db  level at the centre, dB.   q  Q, > 0.
    fs  sample rate, Hz, > 0 (any rate).
    Returns (b, a): float64 arrays of three values each, a[0] = 1, for
    H(z) = (b[0] + b[1]/z + b[2]/z^2)/(1 + a[1]/z + a[2]/z^2), as scipy.signal.lfilter takes them.
    Raises ValueError (fc, gain_db, q, fs).
    """
    fc, gain_db, q, fs = _section_args(fc, gain_db, q, fs)
    amp = 10.0 ** (gain_db / 40)
    w0 = 2 * math.pi * fc / fs
    alpha = math.sin(w0) / (2 * q)
    cw = -2 * math.cos(w0)
    a0 = 1 + alpha / amp
    b = np.array([1 + alpha * amp, cw, 1 - alpha * amp]) / a0
    a = np.array([a0, cw, 1 - alpha / amp]) / a0
    return b, a


def peaking_level_db(fc, gain_db, q, fs, freq):
    """The level in dB of the standard peaking section at the frequencies freq.

    fc, gain_db, q, fs  as for peaking_coeffs.   freq  1-D float64 frequencies, Hz.
    Returns a new float64 array: 20*log10|H(e^(j*2*pi*freq/fs))|, 0 dB at 0 Hz, gain_db at fc.
    Raises ValueError (fc, gain_db, q, fs, freq).
    """
    b, a = peaking_coeffs(fc, gain_db, q, fs)
    freq = c.real("freq", freq)
    z1 = np.exp(-2j * np.pi * freq / float(fs))
    h = (b[0] + b[1] * z1 + b[2] * z1 * z1) / (a[0] + a[1] * z1 + a[2] * z1 * z1)
    return 20 * np.log10(np.abs(h))


def _one_to_standard(freqHz, gainIdx, qIdx, fs):
    gain = float(_GAIN_DB[gainIdx])
    q = _effective_q(gainIdx, float(_Q[qIdx])) / 10.0 ** (abs(gain) / 40)
    fc = float(freqHz) if fs == _NATIVE_RATE else freqHz * (fs / _design_rate(freqHz))
    return fc, gain, q


def grid_to_standard(freqHz, gainIdx, qIdx, fs=_NATIVE_RATE):
    """The standard form (fc Hz, gain dB, Q) of grid bells, the bells ameq.fdAeqIirFindBellQ and
    ameq.fdAeqIirApplyBell work with: the peaking section an equaliser designs at fs to get the
    same response (see help(ameq.peaking)).

    freqHz, gainIdx, qIdx  whole numbers, or 1-D integer arrays of one length: the bells.
    fs       the rate the bells were designed at, Hz, > 0 (default 48000). At 48000 fc is freqHz;
             at any other rate fc is where the library's design really puts the centre,
             freqHz*(fs/ameq.bellDesignRate(freqHz)) (freqHz at 96000 above 60 Hz).
    Returns (fc, gain_db, q): floats for one bell, float64 arrays for arrays. gain_db is the grid
    gain, q = ameq.effectiveBellQ(gainIdx, ameq.Q_GRID[qIdx])/10^(|gain_db|/40). The section's
    level matches the grid bell's to about 1e-4 dB (the grid's linear gains have four decimals).
    Raises ValueError (mismatched lengths, a bell the library rejects: freqHz, gainIdx, qIdx; fs).
    """
    scalar = all(np.ndim(v) == 0 for v in (freqHz, gainIdx, qIdx))
    if scalar:
        freqHz, gainIdx, qIdx = [np.atleast_1d(v) for v in (freqHz, gainIdx, qIdx)]
    freqHz, gainIdx, qIdx = c.ints("freqHz", freqHz), c.ints("gainIdx", gainIdx), c.ints("qIdx", qIdx)
    n = c.same_length(freqHz=freqHz, gainIdx=gainIdx, qIdx=qIdx)
    fs = _positive_rate(fs)
    out = np.empty((3, n))
    for i in range(n):
        where = "" if scalar else "[%d]" % i
        _check_bell(int(freqHz[i]), int(gainIdx[i]), int(qIdx[i]), fs, where)
        out[:, i] = _one_to_standard(int(freqHz[i]), int(gainIdx[i]), int(qIdx[i]), fs)
    if scalar:
        return float(out[0, 0]), float(out[1, 0]), float(out[2, 0])
    return out[0], out[1], out[2]
