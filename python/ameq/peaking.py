"""Bells in standard form: the peaking section that equalisers design, and the grid bells of the
library's search turned into it (computed by the engine, libameq_autoeq, which writes bells.txt
with the same functions; it is loaded on first use).

The standard peaking section of centre fc (Hz), gain (dB) and Q at a sample rate fs is the
bilinear transform, pre-warped to fc, of H(s) = (s^2 + s*A/Q + 1)/(s^2 + s/(A*Q) + 1) with
A = 10^(gain/40): with w0 = 2*pi*fc/fs and alpha = sin(w0)/(2*Q),
    b = (1 + alpha*A, -2*cos(w0), 1 - alpha*A),   a = (1 + alpha/A, -2*cos(w0), 1 - alpha/A),
both divided by a[0]. It peaks (or dips) by gain dB at fc, at any rate.

A grid bell (freqHz, gainIdx, qIdx) is the same section: the library designs the prototype
(s^2 + s*V/Qe + 1)/(s^2 + s/Qe + 1) (the reciprocal for a cut) with V the grid's linear gain and Qe
the grid Q scaled by ameq.effectiveBellQ, so its standard Q is Qe/sqrt(V). Its centre is freqHz at
48000 Hz; at 96000 Hz the library pre-warps with ameq.bellDesignRate(freqHz) in place of fs, so
the section's centre lies at freqHz*96000/bellDesignRate(freqHz) (freqHz itself above 60 Hz). At
any other rate a grid bell is not the bell its indices name: resample to 48000 or 96000 Hz.
"""
import ctypes

import numpy as np

from . import _checks as c
from .autoeq import _check_bell, _positive_rate

_GRID_RATES = (48000, 96000)


def _engine():
    from ._engine import lib
    return lib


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
    args = _section_args(fc, gain_db, q, fs)
    b, a = np.empty(3), np.empty(3)
    if not _engine().ameq_aeq_peaking_coefficients(*args, c.ptr(b), c.ptr(a)):
        raise ValueError("fc: the engine refuses the section %r" % (args,))
    return b, a


def peaking_level_db(fc, gain_db, q, fs, freq):
    """The level in dB of the standard peaking section at the frequencies freq.

    fc, gain_db, q, fs  as for peaking_coeffs.   freq  1-D float64 frequencies, Hz.
    Returns a new float64 array: 20*log10|H(e^(j*2*pi*freq/fs))|, 0 dB at 0 Hz, gain_db at fc.
    Raises ValueError (fc, gain_db, q, fs, freq).
    """
    args = _section_args(fc, gain_db, q, fs)
    freq = c.real("freq", freq)
    out = np.empty(freq.shape[0])
    if freq.shape[0] and not _engine().ameq_aeq_peaking_level_db(*args, c.ptr(freq), c.ptr(out),
                                                                  freq.shape[0]):
        raise ValueError("fc: the engine refuses the section %r" % (args,))
    return out


def grid_to_standard(freqHz, gainIdx, qIdx, fs=48000):
    """The standard form (fc Hz, gain dB, Q) of grid bells, the bells ameq.fdAeqIirFindBellQ and
    ameq.fdAeqIirApplyBell work with: the peaking section an equaliser designs to get the same
    response (see help(ameq.peaking)); bells.txt writes its bells with this conversion.

    freqHz, gainIdx, qIdx  whole numbers, or 1-D integer arrays of one length: the bells.
    fs       the rate the bells were designed at, 48000 (default) or 96000 Hz.
    Returns (fc, gain_db, q): floats for one bell, float64 arrays for arrays. gain_db is the grid
    gain and q = ameq.effectiveBellQ(gainIdx, ameq.Q_GRID[qIdx])/sqrt(V); the section's level
    matches the grid bell's to within 0.0004 dB (the grid's linear gains have four decimals).
    Raises ValueError (mismatched lengths, a bell the library rejects: freqHz, gainIdx, qIdx; fs
    other than 48000 or 96000, saying to resample).
    """
    scalar = all(np.ndim(v) == 0 for v in (freqHz, gainIdx, qIdx))
    if scalar:
        freqHz, gainIdx, qIdx = [np.atleast_1d(v) for v in (freqHz, gainIdx, qIdx)]
    freqHz, gainIdx, qIdx = c.ints("freqHz", freqHz), c.ints("gainIdx", gainIdx), c.ints("qIdx", qIdx)
    n = c.same_length(freqHz=freqHz, gainIdx=gainIdx, qIdx=qIdx)
    fs = _positive_rate(fs)
    if fs not in _GRID_RATES:
        raise ValueError("fs: grid bells are the bells their indices name at 48000 and 96000 Hz "
                         "only; at %d Hz the library moves them. Resample to 48000 Hz" % fs)
    lib = _engine()
    out = np.empty((3, n))
    fc, gain, q = ctypes.c_double(), ctypes.c_double(), ctypes.c_double()
    for i in range(n):
        bell = int(freqHz[i]), int(gainIdx[i]), int(qIdx[i])
        _check_bell(*bell, fs, "" if scalar else "[%d]" % i)
        if not lib.ameq_aeq_grid_to_standard(*bell, fs, fc, gain, q):
            raise ValueError("freqHz: the engine refuses the bell %r at %d Hz" % (bell, fs))
        out[:, i] = fc.value, gain.value, q.value
    if scalar:
        return float(out[0, 0]), float(out[1, 0]), float(out[2, 0])
    return out[0], out[1], out[2]
