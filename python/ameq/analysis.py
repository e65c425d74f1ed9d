"""Measurement interpolation and levelling, mixing time, segmented target curves."""
import numpy as np

from . import _checks as c
from ._loaded import lib


def fdInterpolateMeasure(freq, magDb, phaseDeg, nfft, fs):
    """Impulse response of nfft samples from a measured response given as (frequency, level,
    phase) points, interpolated over log frequency onto the FFT grid, levelled as fdNormalizeMagn
    does and transformed by rIFFT.

    freq      1-D float64 frequencies, Hz, strictly ascending, the first >= 0.
    magDb     1-D float64 levels, dB.   phaseDeg  1-D float64 phases in degrees (wrapped or not).
              All three of one length, at least 1.
    nfft      transform size, a power of two within 2 ..= 2^23.
    fs        sample rate in Hz (even by contract), >= 2.
    Returns a new float64 array of nfft samples.
    Raises ValueError (lengths, freq not ascending, nfft, fs), MemoryError (scratch, FFT tables).
    """
    freq, magDb, phaseDeg = c.real("freq", freq, 1), c.real("magDb", magDb), c.real("phaseDeg", phaseDeg)
    n = c.same_length(freq=freq, magDb=magDb, phaseDeg=phaseDeg)
    if not freq[0] >= 0 or not np.all(freq[1:] > freq[:-1]):
        raise ValueError("freq: must ascend strictly from a first value >= 0")
    nfft, fs = c.fft_size("nfft", nfft), c.i32("fs", fs)
    if fs < 2:  # below 2 Hz a lone 0 Hz point gets no partner at fs/2 and nothing is written
        raise ValueError("fs: at least 2 Hz, got %d" % fs)
    out = c.unwritten(nfft)
    lib.fdInterpolateMeasure(c.ptr(freq), c.ptr(magDb), c.ptr(phaseDeg), n, c.ptr(out), nfft, fs)
    c.check_written("fdInterpolateMeasure", out)
    return out


def fdNormalizeMagn(magDb):
    """A level curve shifted by one constant so that its part within 20 dB of its maximum (never
    below -200 dB) is centred on 0 dB: by the mean of that part, then by the offset of -5 .. +5 dB
    in 0.2 dB steps with the smallest sum of sqrt(|level + offset|) over it.

    magDb  1-D float64 levels, dB (left unchanged; the C call works on a copy).
    Returns a new float64 array (a copy of the input when no value lies within 220 dB of 0 dB).
    Raises MemoryError (the library's markers could not be allocated).
    """
    magDb = c.real("magDb", magDb)
    n = magDb.shape[0]
    if n == 0:
        return magDb.copy()
    # One extra element holding the unwritten marker: it is never in the reference set, and a
    # successful levelling shifts it (turning it into a quiet NaN) along with every other value.
    work = np.empty(n + 1)
    work[:n] = magDb
    c.mark(work, n)
    lib.fdNormalizeMagn(c.ptr(work), n + 1)
    finite = magDb[~np.isnan(magDb)]
    peak = max(-200.0, float(finite.max())) if finite.size else -200.0
    with np.errstate(invalid="ignore"):  # inf - inf: that value is not in the reference set
        near = np.any(peak - magDb < 20)
    if near:
        c.check_written("fdNormalizeMagn", work, n)
    return work[:n]


def MixingTimeMs(ir, winMs, fs):
    """Mixing time of a room impulse response: 1 + the index of the first block of fs/1000
    samples, from the peak on, whose summed Gaussianity ratio A/sqrt(Q) (over sliding windows of
    winMs ms) exceeds 0.97 times the mean of the last tenth; 0 if none does.

    ir     1-D float64 impulse response, at least one window of samples from its peak on.
    winMs  analysis window in ms (int), >= 1 sample: L = winMs*fs/1000 in int32 arithmetic.
    fs     sample rate in Hz, >= 1000.
    Returns an int (ms when fs is a multiple of 1000).
    Raises ValueError (ir, winMs, fs). A failed scratch allocation also gives 0 in the library and
    cannot be told apart from "no block passes".
    """
    ir = c.real("ir", ir, 1)
    winMs, fs = c.i32("winMs", winMs), c.i32("fs", fs)
    if fs < 1000:
        raise ValueError("fs: at least 1000 Hz, got %d" % fs)
    if not c.INT32_MIN <= winMs * fs <= c.INT32_MAX:
        raise ValueError("winMs: winMs*fs overflows int32")
    L = int(np.int32(winMs * fs) // np.int32(1000)) if winMs * fs >= 0 else -1
    if L < 1:
        raise ValueError("winMs: the window winMs*fs/1000 must hold at least 1 sample")
    peak = int(lib.FindPeakIdx(c.ptr(ir), ir.shape[0]))
    if ir.shape[0] - peak < L:
        raise ValueError("ir: fewer than %d samples (one window) from the peak at %d on" % (L, peak))
    return int(lib.MixingTimeMs(c.ptr(ir), winMs, fs, ir.shape[0]))


def fdSegmentedTarget(segLo, segHi, segSlope, freq, target):
    """A target curve reshaped by segments of given slopes: a point k >= 2 with
    segLo[s] <= freq[k] < segHi[s] takes the step log10(freq[k]/freq[k-1])*3.32193*segSlope[s] of the
    last such segment, every other point keeps its own step, and the curve is rebuilt from target[0].

    segLo, segHi, segSlope  1-D float64 arrays of one length (may be empty): lower edge (Hz,
                            inclusive), upper edge (Hz, exclusive), slope (dB per octave).
    freq    1-D float64 ascending frequencies, Hz, positive from index 1 on.
    target  1-D float64 target curve, dB, same length as freq (left unchanged).
    Returns a new float64 array.
    Raises ValueError (mismatched lengths), MemoryError (scratch).
    """
    segLo, segHi, segSlope = c.real("segLo", segLo), c.real("segHi", segHi), c.real("segSlope", segSlope)
    nSeg = c.same_length(segLo=segLo, segHi=segHi, segSlope=segSlope)
    freq, target = c.real("freq", freq), c.real("target", target)
    n = c.same_length(freq=freq, target=target)
    if n == 0:
        return target.copy()
    # An extra last point holding the unwritten marker: the rebuilt curve always writes it (its
    # step is arithmetic on the marker or a segment step) and it changes no other point.
    f = np.empty(n + 1)
    f[:n] = freq
    f[n] = freq[n - 1]
    work = np.empty(n + 1)
    work[:n] = target
    c.mark(work, n)
    lib.fdSegmentedTarget(c.ptr(segLo), c.ptr(segHi), c.ptr(segSlope), nSeg, c.ptr(f), c.ptr(work),
                          n + 1)
    c.check_written("fdSegmentedTarget", work, n)
    return work[:n]
