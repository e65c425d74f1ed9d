"""Auto-EQ: bells on the grid, the bell search, bell application, the weight curve, the FIR cut.

A bell is (freqHz, gainIdx, qIdx) at a sample rate fs: a whole-hertz centre frequency, an index
into ameq.GAIN_DB_GRID (ameq.GAIN_IDX_FLAT is 0 dB, lower indices cut, higher ones boost) and an
index into ameq.Q_GRID. The library designs its bells for two rates only: fs = 48000, and
fs = 96000 for bells above 60 Hz. Every other rate is designed as if it were 96000 Hz (and a
slightly lower rate at and below 60 Hz), which moves the bell: a 1000 Hz bell at 44100 Hz peaks
near 459 Hz. So the functions that take fs (tdIirBellFiltering, fdAeqIirFindBellQ,
fdAeqIirApplyBell) raise ValueError at any other rate, saying to resample to 48000 Hz; any_rate=True
runs the library's own design at that rate (the bell then lies at
freqHz*fs/ameq.bellDesignRate(freqHz)). fs <= 0 always raises. A bell the library would reject (an
index off its grid, freqHz <= 0, or a centre at or above half its design rate) raises ValueError
naming the argument; the library's own rejection decides, by a probe call.
ameq.grid_to_standard turns a grid bell into the (fc, gain dB, Q) of the standard peaking section.

The per-bin arrays of the bell search are the caller's, for bin frequencies freq at the rate fs,
with w = 2*pi*freq/fs radians per sample:
  phi   = np.sin(w / 2) ** 2
  trig  = np.stack([np.cos(w), np.cos(2 * w), np.sin(w), np.sin(2 * w)], axis=1)   # shape (n, 4)
"""
import numpy as np

from . import _checks as c
from ._codes_load import DEFINES
from ._loaded import lib
from ._codes_load import functions as _header_functions

_design_rate = _header_functions()["ameq_bell_design_rate"]

_NO_BELL_SCORE = DEFINES["AMEQ_NO_BELL_SCORE"]  # fdAeqIirFindBellQ's result when nothing was scored
_NATIVE_RATE = DEFINES["AMEQ_BELL_NATIVE_RATE"]  # the one rate designed at its own rate for every bell
# Every other rate is designed at _design_rate(freqHz), which is a sample rate (96000) only for
# bells above this centre, Hz.
_RATED_ABOVE_HZ = max(f for f in range(1000) if _design_rate(f) != _design_rate(1000))


def _applies(freqHz, gainIdx, qIdx, fs):
    """True if the library designs the bell: applying it to one marked bin rewrites the bin."""
    corr = c.unwritten(1)
    phi, phase = np.zeros(1), np.zeros(1)
    trig = np.array([1.0, 1.0, 0.0, 0.0])
    lib.fdAeqIirApplyBell(c.ptr(corr), c.ptr(phi), c.ptr(trig), freqHz, gainIdx, qIdx,
                          c.ptr(phase), fs, 1)
    return corr.view(np.uint64)[0] != c.UNWRITTEN_BITS


def _positive_rate(fs):
    fs = c.i32("fs", fs)
    if fs <= 0:
        raise ValueError("fs: the sample rate must be positive, got %d" % fs)
    return fs


def _check_rate(fs, freqHz, any_rate):
    """Raises unless the library designs bells of the centres freqHz (a sequence of valid centres)
    at fs, or any_rate is set. No bells at all are designed at every rate."""
    if any_rate or fs == _NATIVE_RATE or len(freqHz) == 0:
        return
    moved = [int(f) for f in freqHz if _design_rate(int(f)) != fs]
    if not moved:
        return
    raise ValueError("fs: the library designs bells at %d Hz, and at %d Hz above %d Hz only; at "
                     "%d Hz a %d Hz bell would lie at %.1f Hz. Resample the signal to %d Hz, or "
                     "pass any_rate=True for the library's own design at this rate"
                     % (_NATIVE_RATE, _design_rate(1000), _RATED_ABOVE_HZ, fs, moved[0],
                        moved[0] * fs / _design_rate(moved[0]), _NATIVE_RATE))


def _check_bell(freqHz, gainIdx, qIdx, fs, where=""):
    """Raises ValueError naming freqHz, gainIdx or qIdx if the library rejects the bell."""
    if _applies(freqHz, gainIdx, qIdx, fs):
        return
    # Index 0 lies on every grid, so these probes tell the three apart.
    if not _applies(freqHz, 0, 0, fs):
        raise ValueError("freqHz%s: %d Hz cannot be designed at fs %d (0 or less, or at or above "
                         "half the design rate)" % (where, freqHz, fs))
    if not _applies(freqHz, gainIdx, 0, fs):
        raise ValueError("gainIdx%s: %d lies off the gain grid" % (where, gainIdx))
    raise ValueError("qIdx%s: %d lies off the Q grid" % (where, qIdx))


def tdIirBellFiltering(freqHz, gainIdx, qIdx, x, fs, any_rate=False):
    """A time signal filtered through a cascade of grid bells (direct-form-II biquads from rest,
    in array order).

    freqHz, gainIdx, qIdx  1-D integer arrays (int32) of one length: the bells.
    x      1-D float64 signal (left unchanged; the C call filters a copy).
    fs     sample rate, Hz: 48000, or 96000 with every bell above 60 Hz.
    any_rate  True: any fs > 0, designed as the library designs it (see the module's help).
    Returns a new float64 array of len(x) samples.
    Raises ValueError (mismatched lengths, a bell the library rejects: freqHz[i], gainIdx[i],
    qIdx[i]; fs <= 0 or a rate the library does not design for: fs).
    """
    freqHz, gainIdx, qIdx = c.ints("freqHz", freqHz), c.ints("gainIdx", gainIdx), c.ints("qIdx", qIdx)
    nb = c.same_length(freqHz=freqHz, gainIdx=gainIdx, qIdx=qIdx)
    fs = _positive_rate(fs)
    for i in range(nb):
        _check_bell(int(freqHz[i]), int(gainIdx[i]), int(qIdx[i]), fs, "[%d]" % i)
    _check_rate(fs, freqHz, any_rate)
    out = c.real("x", x).copy()
    if nb and out.shape[0]:
        lib.tdIirBellFiltering(c.ptr(freqHz), c.ptr(gainIdx), c.ptr(qIdx), nb, c.ptr(out),
                               out.shape[0], fs)
    return out


def fdBellMagndB(fc, gainDb, q, freq):
    """A closed-form bell curve for display (not the designed biquad's response):
    out[0] = 0 (taken as 0 Hz, freq[0] not read), out[k] = gainDb / (1 + (q*(1/r - r))^2) with
    r = freq[k]/fc.

    fc  centre frequency, Hz.   gainDb  level at the centre, dB.   q  sharpness.
    freq  1-D float64 frequencies, Hz.
    Returns a new float64 array of dB.
    """
    freq = c.real("freq", freq)
    out = np.empty(freq.shape[0])
    if freq.shape[0]:
        lib.fdBellMagndB(c.f64("fc", fc), c.f64("gainDb", gainDb), c.f64("q", q), c.ptr(freq),
                         c.ptr(out), freq.shape[0])
    return out


def fdAeqIirFindBellFreq(freq, corrDb):
    """The stretch of the correction curve that most needs correcting, and two candidate centre
    bins for the next bell.

    A run is a stretch of consecutive bins from bin 1 on, all >= +0.5 dB or all <= -0.5 dB, scored
    by its mean |corrDb| times its width in decades; the best (latest among equals) is taken.
    freq    1-D float64 bin frequencies, Hz, strictly ascending and positive from bin 1 (freq[0]
            not read).
    corrDb  1-D float64 correction still wanted, dB, same length.
    Returns (runs, peakBin, centreBin): the number of runs found, the bin of the largest deviation
    in the best run and its first bin at or above the geometric mean of its end frequencies (each
    moved into 20 Hz .. 20 kHz); peakBin and centreBin are None when runs is 0.
    Raises ValueError (mismatched lengths, freq).
    """
    freq, corrDb = c.real("freq", freq), c.real("corrDb", corrDb)
    n = c.same_length(freq=freq, corrDb=corrDb)
    # A descending, negative or NaN axis leaves every run unscored: "nothing to correct", or a
    # wrong run, without a word from the library.
    if n >= 2 and not (freq[1] > 0 and np.all(freq[2:] > freq[1:-1])):
        raise ValueError("freq: must ascend strictly and be positive from bin 1 on")
    peak, centre = np.zeros(1, np.int32), np.zeros(1, np.int32)
    runs = int(lib.fdAeqIirFindBellFreq(c.ptr(freq), c.ptr(corrDb), c.ptr(peak), c.ptr(centre), n))
    if runs <= 0:
        return 0, None, None
    return runs, int(peak[0]), int(centre[0])


def fdAeqIirFindBellQ(centreBin, corrDb, phi, freqHz, gainIdx, qMaxIdx, fs, any_rate=False):
    """Scores the bell (freqHz, gainIdx, qi) for qi = 0 .. qMaxIdx and returns the best.

    The score is the reduction of the squared error, sum of 2*corrDb[k]*L_k - L_k^2 over the bins
    walked outwards from centreBin while the bell's level is beyond about +-0.1 dB.
    centreBin  bin index, 0 .. len(corrDb) - 1.
    corrDb     1-D float64 correction still wanted, dB.
    phi        1-D float64 sin^2(w/2) per bin, w = 2*pi*freq/fs, same length.
    freqHz, gainIdx  the bell's centre frequency parameter (whole Hz) and gain index (into
               ameq.GAIN_DB_GRID; a positive corrDb wants a boost, an index above
               ameq.GAIN_IDX_FLAT). The bell is centred on freqHz, so round(freq[centreBin]).
    qMaxIdx    largest Q index tried, >= 0 (values beyond ameq.Q_IDX_MAX are taken as it).
    fs         sample rate, Hz: 48000, or 96000 for a bell above 60 Hz.
    any_rate   True: any fs > 0, designed as the library designs it; the bell's real centre is
               then freqHz*fs/ameq.bellDesignRate(freqHz) (1000 at 44100 Hz lies near 459 Hz).
    Returns (score, qIdx): the best score (float) and its Q index (lowest among equal scores), or
    (ameq.NO_BELL_SCORE, None) when no score beats it (NaN curves).
    Raises ValueError (mismatched lengths, centreBin, qMaxIdx, a rejected bell: freqHz, gainIdx;
    fs <= 0 or a rate the library does not design for: fs).
    """
    corrDb, phi = c.real("corrDb", corrDb), c.real("phi", phi)
    n = c.same_length(corrDb=corrDb, phi=phi)
    centreBin, qMaxIdx = c.i32("centreBin", centreBin), c.i32("qMaxIdx", qMaxIdx)
    freqHz, gainIdx, fs = c.i32("freqHz", freqHz), c.i32("gainIdx", gainIdx), _positive_rate(fs)
    if not 0 <= centreBin < n:
        raise ValueError("centreBin: %d outside 0 .. %d" % (centreBin, n - 1))
    if qMaxIdx < 0:
        raise ValueError("qMaxIdx: must be 0 or more, got %d" % qMaxIdx)
    _check_bell(freqHz, gainIdx, 0, fs)
    _check_rate(fs, [freqHz], any_rate)
    q = np.full(1, -1, np.int32)
    score = float(lib.fdAeqIirFindBellQ(centreBin, c.ptr(corrDb), c.ptr(phi), freqHz, gainIdx,
                                        c.ptr(q), qMaxIdx, fs, n))
    return score, (int(q[0]) if score > _NO_BELL_SCORE else None)


def fdAeqIirApplyBell(corrDb, phi, trig, freqHz, gainIdx, qIdx, phase, fs, any_rate=False):
    """Commits a bell: the bell's level is subtracted from corrDb and its phase (principal value
    per bin) added to phase.

    corrDb  1-D float64 correction still wanted, dB.
    phi     1-D float64 sin^2(w/2) per bin, w = 2*pi*freq/fs radians per sample.
    trig    float64 cos w, cos 2w, sin w, sin 2w per bin, in that order: shape (n, 4), one row
            per bin (not (4, n)), or flat (4n,).
    freqHz, gainIdx, qIdx  the bell.
    phase   1-D float64 accumulated phase, radians.   All per-bin arrays of one length n.
    fs      sample rate, Hz: 48000, or 96000 for a bell above 60 Hz.
    any_rate  True: any fs > 0, designed as the library designs it (see the module's help).
    Returns (corrDb, phase): two new float64 arrays (the inputs are left unchanged).
    Raises ValueError (mismatched lengths or trig's shape, a rejected bell: freqHz, gainIdx, qIdx;
    fs <= 0 or a rate the library does not design for: fs).
    """
    corr, phi = c.real("corrDb", corrDb).copy(), c.real("phi", phi)
    ph = c.real("phase", phase).copy()
    n = c.same_length(corrDb=corr, phi=phi, phase=ph)
    t = np.asarray(trig)
    if t.ndim == 2:
        if t.shape[1] != 4:
            raise ValueError("trig: shape (n, 4) expected, got %s" % (t.shape,))
        t = t.reshape(-1)
    t = c.real("trig", t)
    if t.shape[0] != 4 * n:
        raise ValueError("trig: %d values for %d bins, 4 per bin expected" % (t.shape[0], n))
    freqHz, gainIdx, qIdx, fs = (c.i32("freqHz", freqHz), c.i32("gainIdx", gainIdx),
                                 c.i32("qIdx", qIdx), _positive_rate(fs))
    _check_bell(freqHz, gainIdx, qIdx, fs)
    _check_rate(fs, [freqHz], any_rate)
    if n:
        lib.fdAeqIirApplyBell(c.ptr(corr), c.ptr(phi), c.ptr(t), freqHz, gainIdx, qIdx, c.ptr(ph),
                              fs, n)
    return corr, ph


def fdAeqCorrUpdateCurve(logFreq, f1, f2, level, octLow, octHigh, notch=False, weight=None):
    """A band window on the log10 frequency axis (notch false), or a notch cut into a weight curve.

    0.301 decades count as one octave.
    logFreq  1-D float64 log10 of each bin frequency, ascending (-inf at 0 Hz is fine).
    f1       window: lower corner of the flat top, Hz; notch: centre of the notch, Hz.
    f2       window: upper corner of the flat top, Hz (not read for a notch).
    level    notch: the weight left at the centre where it was 1 (not read by the window).
    octLow   window: width of the rising edge, octaves; notch: the notch's whole width, octaves.
    octHigh  window: width of the falling edge, octaves (not read for a notch).
    notch    False (ameq.CORR_WINDOW): build a window (0 below, half-cosine edges, 1 on the top,
             0 above); True (ameq.CORR_NOTCH, any non-zero value): cut a notch into weight.
    weight   notch only: 1-D float64 weight curve to cut into (left unchanged), len(logFreq).
    Returns a new float64 array of weights. The C argument "reserved" is not read and not taken.
    Raises ValueError (weight missing for a notch or given for a window, mismatched lengths).
    """
    logFreq = c.real("logFreq", logFreq)
    n = logFreq.shape[0]
    args = [c.f64("f1", f1), c.f64("f2", f2), c.f64("level", level), 0.0, c.f64("octLow", octLow),
            c.f64("octHigh", octHigh)]
    if notch:
        if weight is None:
            raise ValueError("weight: a notch is cut into a weight curve; none was given")
        out = c.real("weight", weight).copy()
        c.same_length(logFreq=logFreq, weight=out)
    else:
        if weight is not None:
            raise ValueError("weight: a window is built from nothing; weight is only read by a notch")
        out = np.empty(n)
    if n:
        lib.fdAeqCorrUpdateCurve(c.ptr(logFreq), *args, 1 if notch else 0, c.ptr(out), n)
    return out


def fdAeqFirCut(magDb, phase, taps, mode, preMs=0.0):
    """Cuts an FIR of taps samples from a desired response per bin of a half spectrum and reports
    the response of the cut FIR.

    magDb  1-D float64 desired level per bin, dB: nfft/2 + 1 bins, nfft a power of two 2 ..= 2^23.
    phase  1-D float64 desired phase per bin, radians, same length; None means zero phase (not
           read by ameq.FIR_CUT_MIN_PHASE).
    taps   FIR length, 0 .. nfft.
    mode   how the lead (the taps ahead of time zero) is chosen:
           ameq.FIR_CUT_LEAD_MS      trunc(48*preMs) samples, clamped to 0 .. taps;
           ameq.FIR_CUT_HALF         taps/2, a linear-phase cut centred on time zero;
           ameq.FIR_CUT_ENERGY_MAX, ameq.FIR_CUT_ENERGY_SHORT, ameq.FIR_CUT_ENERGY (and any other
                                     value): the shortest lead whose window holds nearly the most
                                     energy (factors 1.0000001, 1.003, 1.0005; taps/2 below 96 taps);
           ameq.FIR_CUT_MIN_PHASE    the start of the minimum-phase response of the level; lead 0.
    preMs  the lead in ms for ameq.FIR_CUT_LEAD_MS.
    Returns (lead, fir, outDb, outPhase): the number of taps ahead of time zero (fir[lead] is the
    time-zero tap; 0 for ameq.FIR_CUT_MIN_PHASE), the FIR (float64, taps), and the level (dB) and phase
    (radians, last bin 0) of the cut FIR per bin (float64, nfft/2 + 1 each).
    Raises ValueError (magDb, phase, taps), MemoryError (scratch, FFT tables).
    """
    magDb = c.real("magDb", magDb)
    nfft = c.half_size("magDb", magDb)
    phase = np.zeros(magDb.shape[0]) if phase is None else c.real("phase", phase)
    c.same_length(magDb=magDb, phase=phase)
    taps, mode, preMs = c.i32("taps", taps), c.i32("mode", mode), c.f64("preMs", preMs)
    if not 0 <= taps <= nfft:
        raise ValueError("taps: %d outside 0 .. nfft (%d)" % (taps, nfft))
    bins = nfft // 2 + 1
    fir, outDb, outPhase = np.empty(taps), c.unwritten(bins), np.empty(bins)
    lead = int(lib.fdAeqFirCut(c.ptr(magDb), c.ptr(phase), c.ptr(fir), c.ptr(outDb),
                               c.ptr(outPhase), taps, mode, preMs, nfft))
    c.check_written("fdAeqFirCut", outDb)
    return lead, fir, outDb, outPhase
