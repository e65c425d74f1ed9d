"""Fractional-octave smoothing of half spectra, whole or in nine pieces, and a threaded helper.

Common arguments of every smoothing function:
  octaves   smoothing width in octaves (1/3: third-octave), >= 0; above 2 acts as 2.
  fullBand  True: every bin 0 .. nfft/2 is smoothed; False: only bins
            trunc(nfft*fLow/fs) .. trunc(nfft*fHigh/fs), the others are copied unchanged.
            Default: True when neither fLow nor fHigh is given.
  fLow, fHigh  band edges in Hz (band mode only; finite, the band's bins within 0 .. nfft/2,
            fLow's bin not above fHigh's).
  fs        sample rate in Hz, > 0; needed in band mode.
  part      (fdp... functions) 0 .. 8: which of the nine pieces this call does; parts 0 .. 7 smooth
            eighths of the band, part 8 copies the bins outside it. The nine calls together write
            exactly what the whole-band call writes, bit for bit.
The spectrum has B = nfft/2 + 1 bins (B >= 2), so nfft = 2*(B - 1); the window half-width at bin k
is trunc(k*spread), spread = (2^(w/2) - 2^(-w/2))/2, w = min(octaves, 2).
  max_terms the cap on the work, in window terms summed (default MAX_SMOOTHING_TERMS); None: no cap.
Cost: each centre bin k of the band sums 2*trunc(k*spread) + 1 terms, about spread*B^2 for the
whole band, so it grows with the square of the spectrum's length: one core sums some 1e10 terms a
second (Hann; rectangular about twice as fast), 0.15 s at nfft 2^18 and 1/3 octave, 1.5 s at 2^18
and 2 octaves, 2.3 s at 2^20 and 1/3 octave. A smoothing of more than max_terms terms raises
ValueError before any work (MAX_SMOOTHING_TERMS = 3e11, about half a minute of Hann smoothing on
one core: nfft 2^20 at 2 octaves passes, 2^21 at 2 octaves or 2^22 at 1/3 octave does not); the
nine pieces and smoothParallel count the terms of the whole band.
"""
import concurrent.futures
import math
import threading

import numpy as np

from . import _checks as c
from ._codes_load import DEFINES
from ._loaded import lib

PARTS = DEFINES["AMEQ_SMOOTHING_PARTS"]  # the pieces of one smoothing: the band's, then the copy
COPY_PART = DEFINES["AMEQ_SMOOTHING_COPY_PART"]
MAX_SMOOTHING_TERMS = 3e11  # window terms: about half a minute of Hann smoothing on one core


def _bin(nfft, f, rate, half):
    """trunc(nfft*f/fs), the band rule's bin of an edge; one beyond the spectrum where the product
    overflows (an edge near the largest double)."""
    p = float(nfft) * f / float(rate)
    return math.trunc(p) if math.isfinite(p) else (-1 if p < 0 else half + 1)


def _terms(octaves, k0, k1):
    """How many window terms the smoothing of centre bins k0 .. k1 sums, at most (the window's
    half-width at bin k is trunc(k*spread))."""
    if k1 < k0:
        return 0.0
    w = min(octaves, 2.0)
    spread = (2.0 ** (w / 2) - 0.5 ** (w / 2)) * 0.5
    return (k1 - k0 + 1) + spread * (float(k1) * (k1 + 1) - float(k0 - 1) * k0)


def _check_cost(x_name, bins, octaves, k0, k1, max_terms):
    if max_terms is None:
        return
    limit = c.f64("max_terms", max_terms)
    terms = _terms(octaves, k0, k1)
    if terms > limit:
        raise ValueError("%s: smoothing %d bins at %g octaves sums about %.3g window terms, beyond "
                         "max_terms %.3g (one core sums some 1e10 a second); pass max_terms=None "
                         "to run it anyway, or smooth a shorter spectrum or a narrower band"
                         % (x_name, bins, octaves, terms, limit))


def _band(x_name, bins, octaves, fullBand, fLow, fHigh, fs, part=None,
          max_terms=MAX_SMOOTHING_TERMS):
    """Checks the arguments as the library does (raising where it would write nothing) and the
    cost against max_terms, and returns (C arguments, kStart, kEnd)."""
    if bins < 2:
        raise ValueError("%s: at least 2 bins are needed, got %d" % (x_name, bins))
    nfft = 2 * (bins - 1)
    octaves = c.f64("octaves", octaves)
    if not octaves >= 0:
        raise ValueError("octaves: must be 0 or more, got %r" % octaves)
    if fullBand is None:
        fullBand = fLow is None and fHigh is None
    half = nfft >> 1
    if fullBand:
        if fLow is not None or fHigh is not None:
            raise ValueError("fLow: band edges are not read with fullBand=True")
        rate = 48000 if fs is None else c.i32("fs", fs)
        if rate <= 0:
            raise ValueError("fs: must be positive, got %d" % rate)
        lo, hi, k0, k1 = 0.0, 0.0, 0, half
    else:
        if fs is None:
            raise ValueError("fs: the sample rate is needed for a band")
        rate = c.i32("fs", fs)
        if rate <= 0:
            raise ValueError("fs: must be positive, got %d" % rate)
        if fLow is None or fHigh is None:
            raise ValueError("%s: both band edges are needed" % ("fLow" if fLow is None else "fHigh"))
        lo, hi = c.f64("fLow", fLow, finite=True), c.f64("fHigh", fHigh, finite=True)
        k0, k1 = _bin(nfft, lo, rate, half), _bin(nfft, hi, rate, half)
        if not 0 <= k0 <= half:
            raise ValueError("fLow: %r Hz lies outside the spectrum 0 .. fs/2" % lo)
        if not 0 <= k1 <= half:
            raise ValueError("fHigh: %r Hz lies outside the spectrum 0 .. fs/2" % hi)
        if k1 < k0:
            raise ValueError("fHigh: the band's last bin %d comes before its first %d" % (k1, k0))
    args = [octaves, c.flag(fullBand), lo, hi, rate]
    if part is not None:
        part = c.i32("part", part)
        if not 0 <= part < PARTS:
            raise ValueError("part: %d outside 0 .. %d" % (part, PARTS - 1))
        args.append(part)
    args.append(nfft)
    _check_cost(x_name, bins, octaves, k0, k1, max_terms)
    return args, k0, k1


def _early(name, a, octaves, fullBand, fLow, fHigh, fs, max_terms):
    """Checks the band and the cost from a numpy input's shape, before a copy of it is made (a
    broadcast array of a gigabyte would be copied whole, only to be refused)."""
    if isinstance(a, np.ndarray) and a.ndim == 1:
        _band(name, a.shape[0], octaves, fullBand, fLow, fHigh, fs, None, max_terms)


def _piece(k0, k1, part):
    """Centre bins [first, last] that a part smooths (empty when last < first): the band in equal
    pieces, the last band piece up to its end, the copy part none."""
    if part == COPY_PART:
        return 0, -1
    size = (k1 - k0 + 1) // COPY_PART
    first = k0 + part * size
    return first, (k1 if part == COPY_PART - 1 else first + size - 1)


def _whole(fname, allocates, x, octaves, fullBand, fLow, fHigh, fs, max_terms):
    _early("x", x, octaves, fullBand, fLow, fHigh, fs, max_terms)
    x = c.real("x", x)
    args, k0, _ = _band("x", x.shape[0], octaves, fullBand, fLow, fHigh, fs, None, max_terms)
    out = c.unwritten(x.shape[0])
    getattr(lib, fname)(c.ptr(x), c.ptr(out), *args)
    if allocates:
        c.check_written(fname, out, k0)
    return out


def _pieces(fname, allocates, x, out, octaves, part, fullBand, fLow, fHigh, fs, max_terms):
    _early("x", x, octaves, fullBand, fLow, fHigh, fs, max_terms)
    x = c.real("x", x)
    args, k0, k1 = _band("x", x.shape[0], octaves, fullBand, fLow, fHigh, fs, part, max_terms)
    c.writable_out("out", out, x.shape[0])
    c.no_overlap("out", out, ("x", x))
    part = args[5]
    first, last = _piece(k0, k1, part)
    if allocates and last >= first:
        c.mark(out, first, last + 1)
    getattr(lib, fname)(c.ptr(x), c.ptr(out), *args)
    if allocates and last >= first:
        c.check_written(fname, out, first)
    return out


def _cpx_whole(fname, allocates, inRe, inIm, octaves, fullBand, fLow, fHigh, fs, max_terms):
    _early("inRe", inRe, octaves, fullBand, fLow, fHigh, fs, max_terms)
    inRe, inIm = c.real("inRe", inRe), c.real("inIm", inIm)
    n = c.same_length(inRe=inRe, inIm=inIm)
    args, k0, _ = _band("inRe", n, octaves, fullBand, fLow, fHigh, fs, None, max_terms)
    outRe, outIm = c.unwritten(n), np.empty(n)
    getattr(lib, fname)(c.ptr(inRe), c.ptr(inIm), c.ptr(outRe), c.ptr(outIm), *args)
    if allocates:
        c.check_written(fname, outRe, k0)
    return outRe, outIm


def _cpx_pieces(fname, allocates, inRe, inIm, outRe, outIm, octaves, part, fullBand, fLow, fHigh,
                fs, max_terms):
    _early("inRe", inRe, octaves, fullBand, fLow, fHigh, fs, max_terms)
    inRe, inIm = c.real("inRe", inRe), c.real("inIm", inIm)
    n = c.same_length(inRe=inRe, inIm=inIm)
    args, k0, k1 = _band("inRe", n, octaves, fullBand, fLow, fHigh, fs, part, max_terms)
    c.writable_out("outRe", outRe, n)
    c.writable_out("outIm", outIm, n)
    c.no_overlap("outRe", outRe, ("inRe", inRe), ("inIm", inIm), ("outIm", outIm))
    c.no_overlap("outIm", outIm, ("inRe", inRe), ("inIm", inIm))
    part = args[5]
    first, last = _piece(k0, k1, part)
    if allocates and last >= first:
        c.mark(outRe, first, last + 1)
    getattr(lib, fname)(c.ptr(inRe), c.ptr(inIm), c.ptr(outRe), c.ptr(outIm), *args)
    if allocates and last >= first:
        c.check_written(fname, outRe, first)
    return outRe, outIm


def fdHannSmoothing(x, octaves, fullBand=None, fLow=None, fHigh=None, fs=None,
                    max_terms=MAX_SMOOTHING_TERMS):
    """Hann-window fractional-octave smoothing of a real half spectrum (magnitudes or levels,
    averaged as given).

    x  1-D float64 half spectrum, B = nfft/2 + 1 bins.
    Returns a new float64 array of B values.
    Raises ValueError (x, octaves, fLow, fHigh, fs), MemoryError (scratch).
    """
    return _whole("fdHannSmoothing", True, x, octaves, fullBand, fLow, fHigh, fs, max_terms)


def fdpHannSmoothing(x, out, octaves, part, fullBand=None, fLow=None, fHigh=None, fs=None,
                     max_terms=MAX_SMOOTHING_TERMS):
    """One of the nine pieces (part 0 .. 8) of fdHannSmoothing, written into out in place.

    x    1-D float64 half spectrum, B bins.
    out  float64 numpy array of at least B values, C-contiguous and writable, not sharing memory
         with x; only the bins of this piece are written.
    Returns out.  Raises ValueError (x, out, part, octaves, fLow, fHigh, fs), MemoryError (scratch).
    Nine threads may fill one out at once (see smoothParallel).
    """
    return _pieces("fdpHannSmoothing", True, x, out, octaves, part, fullBand, fLow, fHigh, fs,
                   max_terms)


def fdRectSmoothing(x, octaves, fullBand=None, fLow=None, fHigh=None, fs=None,
                    max_terms=MAX_SMOOTHING_TERMS):
    """Rectangular-window fractional-octave smoothing of a real half spectrum: the plain mean of
    the 2n + 1 bins around each centre bin (bin nfft/2 repeated where the window reaches past it).

    x  1-D float64 half spectrum, B bins.
    Returns a new float64 array of B values.  Raises ValueError (x, octaves, fLow, fHigh, fs).
    """
    return _whole("fdRectSmoothing", False, x, octaves, fullBand, fLow, fHigh, fs, max_terms)


def fdpRectSmoothing(x, out, octaves, part, fullBand=None, fLow=None, fHigh=None, fs=None,
                     max_terms=MAX_SMOOTHING_TERMS):
    """One of the nine pieces (part 0 .. 8) of fdRectSmoothing, written into out in place.

    x    1-D float64 half spectrum, B bins.
    out  float64 numpy array of at least B values, C-contiguous and writable, not sharing memory
         with x; only the bins of this piece are written.
    Returns out.
    Raises ValueError (x, out, part, octaves, fLow, fHigh, fs).
    """
    return _pieces("fdpRectSmoothing", False, x, out, octaves, part, fullBand, fLow, fHigh, fs,
                   max_terms)


def fdCpxHannSmoothing(inRe, inIm, octaves, fullBand=None, fLow=None, fHigh=None, fs=None,
                       max_terms=MAX_SMOOTHING_TERMS):
    """Hann smoothing of a complex half spectrum held as real and imaginary parts (vector
    averaging); each part is smoothed bit for bit as fdHannSmoothing smooths it.

    inRe, inIm  1-D float64 arrays of B bins each (for a complex X: X.real, X.imag).
    Returns (outRe, outIm), two new float64 arrays of B values.
    Raises ValueError (inRe, inIm, octaves, fLow, fHigh, fs), MemoryError (scratch).
    """
    return _cpx_whole("fdCpxHannSmoothing", True, inRe, inIm, octaves, fullBand, fLow, fHigh, fs,
                      max_terms)


def fdpCpxHannSmoothing(inRe, inIm, outRe, outIm, octaves, part, fullBand=None, fLow=None,
                        fHigh=None, fs=None, max_terms=MAX_SMOOTHING_TERMS):
    """One of the nine pieces (part 0 .. 8) of fdCpxHannSmoothing, written into outRe and outIm in
    place.

    inRe, inIm    1-D float64 arrays of B bins each.
    outRe, outIm  float64 numpy arrays of at least B values, C-contiguous, writable, sharing no
                  memory with the inputs or each other; only this piece's bins are written.
    Returns (outRe, outIm).
    Raises ValueError (inRe, inIm, outRe, outIm, part, octaves, fLow, fHigh, fs), MemoryError.
    """
    return _cpx_pieces("fdpCpxHannSmoothing", True, inRe, inIm, outRe, outIm, octaves, part,
                       fullBand, fLow, fHigh, fs, max_terms)


def fdCpxRectSmoothing(inRe, inIm, octaves, fullBand=None, fLow=None, fHigh=None, fs=None,
                       max_terms=MAX_SMOOTHING_TERMS):
    """Rectangular smoothing of a complex half spectrum held as real and imaginary parts; each part
    bit for bit as fdRectSmoothing gives it.

    inRe, inIm  1-D float64 arrays of B bins each.
    Returns (outRe, outIm).  Raises ValueError (inRe, inIm, octaves, fLow, fHigh, fs).
    """
    return _cpx_whole("fdCpxRectSmoothing", False, inRe, inIm, octaves, fullBand, fLow, fHigh, fs,
                      max_terms)


def fdpCpxRectSmoothing(inRe, inIm, outRe, outIm, octaves, part, fullBand=None, fLow=None,
                        fHigh=None, fs=None, max_terms=MAX_SMOOTHING_TERMS):
    """One of the nine pieces (part 0 .. 8) of fdCpxRectSmoothing, written into outRe and outIm in
    place.

    inRe, inIm    1-D float64 arrays of B bins each.
    outRe, outIm  float64 numpy arrays of at least B values, C-contiguous, writable, sharing no
                  memory with the inputs or each other; only this piece's bins are written.
    Returns (outRe, outIm).
    Raises ValueError (inRe, inIm, outRe, outIm, part, octaves, fLow, fHigh, fs).
    """
    return _cpx_pieces("fdpCpxRectSmoothing", False, inRe, inIm, outRe, outIm, octaves, part,
                       fullBand, fLow, fHigh, fs, max_terms)


_ARGUMENTS = """
    Common arguments:
    octaves   smoothing width in octaves (1/3: third-octave), >= 0 (above 2 acts as 2).
    fullBand  True: every bin 0 .. nfft/2 is smoothed; False: only the band's bins
              trunc(nfft*fLow/fs) .. trunc(nfft*fHigh/fs), the others copied unchanged. Default:
              True when neither fLow nor fHigh is given.
    fLow, fHigh  band edges in Hz (band only): finite, their bins within 0 .. nfft/2, fLow's bin
              not above fHigh's.
    fs        sample rate in Hz, > 0, needed for a band.
    nfft is 2*(B - 1) for B input bins (B >= 2): pass the half spectrum (bins 0 .. nfft/2, the
    size of numpy.fft.rfft), not all nfft bins, which would be read as the half spectrum of a
    transform of 2*nfft - 2 and put a band's edges at the wrong bins. The cost grows with bins
    times window width.
    max_terms the cap on the work in window terms summed, about spread*B^2 for the whole band
              (default ameq.MAX_SMOOTHING_TERMS, 3e11, about half a minute on one core); beyond it
              ValueError is raised before any work. None: no cap.
"""
_PIECE = """    part      0 .. 8: parts 0 .. 7 smooth the eighths of the band's centre bins, part 8 copies
              the bins outside the band; the nine calls on one out together write exactly what the
              whole-band call returns, bit for bit, in any order and on any threads.
"""
for _f in (fdHannSmoothing, fdRectSmoothing, fdCpxHannSmoothing, fdCpxRectSmoothing):
    _f.__doc__ += _ARGUMENTS
for _f in (fdpHannSmoothing, fdpRectSmoothing, fdpCpxHannSmoothing, fdpCpxRectSmoothing):
    _f.__doc__ += _ARGUMENTS + _PIECE

_pool = None
_pool_lock = threading.Lock()


def _shared_pool():
    """The package's pool of smoothing threads, started on first use and kept: starting threads
    costs more than smoothing a small spectrum."""
    global _pool
    with _pool_lock:
        if _pool is None:
            _pool = concurrent.futures.ThreadPoolExecutor(max_workers=PARTS,
                                                          thread_name_prefix="ameq-smoothing")
        return _pool


_COMPLEX_PIECES = {fdpCpxHannSmoothing, fdpCpxRectSmoothing}
_REAL_PIECES = {fdpHannSmoothing, fdpRectSmoothing}


def smoothParallel(piece, *inputs, octaves, fullBand=None, fLow=None, fHigh=None, fs=None,
                   executor=None, max_terms=MAX_SMOOTHING_TERMS):
    """Runs the nine pieces of one smoothing on a thread pool (the GIL is released during each
    library call) and returns what the whole-band function returns, bit for bit.

    piece     ameq.fdpHannSmoothing or ameq.fdpRectSmoothing (one input x), or
              ameq.fdpCpxHannSmoothing or ameq.fdpCpxRectSmoothing (inputs inRe, inIm).
    inputs    the input array(s), as for the whole-band function.
    executor  a concurrent.futures.Executor of threads to use (one of processes raises
              ValueError: its workers fill copies of the arrays); default the package's own pool of
              ameq.SMOOTHING_PARTS threads, started on first use (do not call smoothParallel from
              a task of that pool: it would wait for itself).
    max_terms the cap on the whole smoothing's work, as for the pieces (None: no cap).
    Returns a new float64 array (real pieces) or (outRe, outIm) (complex pieces).
    Raises ValueError (as the pieces do, before any thread starts; executor), MemoryError.
    """
    if inputs and piece in _REAL_PIECES | _COMPLEX_PIECES:
        _early("x" if piece in _REAL_PIECES else "inRe", inputs[0], octaves, fullBand, fLow, fHigh,
               fs, max_terms)
    if piece in _REAL_PIECES:
        if len(inputs) != 1:
            raise ValueError("inputs: %s takes one input array" % piece.__name__)
        ins = [c.real("x", inputs[0])]
    elif piece in _COMPLEX_PIECES:
        if len(inputs) != 2:
            raise ValueError("inputs: %s takes inRe and inIm" % piece.__name__)
        ins = [c.real("inRe", inputs[0]), c.real("inIm", inputs[1])]
        c.same_length(inRe=ins[0], inIm=ins[1])
    else:
        raise ValueError("piece: one of the four fdp... smoothing functions is expected")
    n = ins[0].shape[0]
    _band("x" if len(ins) == 1 else "inRe", n, octaves, fullBand, fLow, fHigh, fs, None,
          max_terms)  # raise early
    outs = [c.unwritten(n) for _ in ins]
    kw = dict(fullBand=fullBand, fLow=fLow, fHigh=fHigh, fs=fs, max_terms=max_terms)
    pool = _shared_pool() if executor is None else executor
    futures = [pool.submit(piece, *ins, *outs, octaves, p, **kw) for p in range(PARTS)]
    for f in futures:
        f.result()
    # An executor of other processes fills copies of outs there and leaves these unwritten (an
    # input value with the marker's bits may have been copied, and is no sign of that).
    for i, o in zip(ins, outs):
        bits = o.view(np.uint64)
        if np.any((bits == c.UNWRITTEN_BITS) & (i.view(np.uint64) != c.UNWRITTEN_BITS)):
            raise ValueError("executor: the pieces did not fill this process's arrays; an executor "
                             "of threads is needed")
    return outs[0] if len(outs) == 1 else (outs[0], outs[1])
