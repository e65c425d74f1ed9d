"""ameq: numeric signal processing for audio measurement and automatic equalisation.

A numpy-native interface to libameq, and, in ameq.eq, to the auto-EQ engine libameq_autoeq.

Functions by family (help(ameq.<name>) for each):
  Complex FFT                 cFFT, cdFFT
  Real FFT and power spectrum rFFT, rIFFT, rPSD
  Spectrum conversions        fdMagn, fdMagndB, fdMagnToMagndB, fdMagndBToMagn, fdPhase,
                              fdMagnPhaseToCpx
  Phase tools                 fdUnwrapPhase, fdWrapPhase, fdGroupDelayMs
  Products and convolution    fdCpxMul, fdConv, fdDeconv
  Minimum phase, synthesis    fdMinimumPhase, fdMagnPhaseToTd
  Inversion against a target  fdMagnInvWithTarget, fdPhaseInv
  Smoothing                   fdHannSmoothing, fdRectSmoothing, fdCpxHannSmoothing,
                              fdCpxRectSmoothing, their nine-piece fdp... forms, smoothParallel
  Measurement analysis        fdInterpolateMeasure, fdNormalizeMagn, MixingTimeMs,
                              fdSegmentedTarget
  Auto-EQ bells on the grid   tdIirBellFiltering, fdBellMagndB, fdAeqIirFindBellFreq,
                              fdAeqIirFindBellQ, fdAeqIirApplyBell, fdAeqCorrUpdateCurve,
                              fdAeqFirCut; bellDesignRate, effectiveBellQ
  Bells in standard form      peaking_coeffs, peaking_level_db, grid_to_standard
  Plot mapping                ComputePlotXY, ComputeTrackPlotXY
  Array utilities             NextPowerOfTwo, NextNumPowerOfTwo, FindPeakIdx, cMaxAbsIdx, LinTodB,
                              FreqLog, FFTShift, TukeyWin
  The whole auto-EQ           ameq.eq: fit, fit_impulse, read_response (help(ameq.eq))

Every export of the library is a function of this package under its own name, taking and
returning numpy arrays:

- sizes come from the arrays (a half spectrum of B bins means nfft = 2*(B - 1)); transforms take
  numpy's optional n; scratch arrays are internal;
- inputs are converted once to contiguous float64 (complex128 for complex spectra, int32 for bell
  parameters, float32 for the track plot); results are new arrays, complex spectra complex128;
  functions that work in place in C work on a copy here, except the fdp... smoothing pieces, which
  fill a caller-given out in place and return it (smoothParallel runs all nine on threads);
- where the C function writes several arrays, or returns a value and writes arrays, the result is
  a tuple: the return value first, then the arrays in the C argument order (one-element outputs
  such as peakBin become ints, None where the C call leaves them unwritten); the two plot
  functions return (outX, outY) cut to the vertex count they return;
- everything the library would silently not do raises ValueError naming the argument, and a failed
  allocation inside the library (scratch or FFT tables) raises MemoryError: outputs start filled
  with a signalling NaN of the package's own payload, which no arithmetic produces, and an output
  that still holds it was not written. (MixingTimeMs is the exception: its 0 on a failed
  allocation cannot be told from "no block passes".)
- the bell functions that take a sample rate raise ValueError at a rate the library does not
  design bells for (anything but 48000 Hz, and 96000 Hz above 60 Hz), where it would silently
  move the bells; any_rate=True keeps the library's own design (help(ameq.autoeq));
- smoothing beyond MAX_SMOOTHING_TERMS window terms (about half a minute on one core) raises
  ValueError before it starts; max_terms=None lifts the cap (help(ameq.smoothing)).

The codes and grids of the public headers are here too (FIR cut modes, flags, Q_GRID, the gain
grids, the design-rate and effective-Q rules, the version), read from the headers when the package
was built or installed. The library is found through AMEQ_LIBRARY (a path; if it does not load,
nothing else is tried), then inside or beside the installed package, then the system loader. The C
header ameq.h has the arithmetic to the last bit.
"""
from . import _codes_load
from ._loaded import lib as _lib
from .fft import cFFT, cdFFT, rFFT, rIFFT, rPSD
from .spectrum import (fdMagn, fdMagndB, fdMagnToMagndB, fdMagndBToMagn, fdPhase, fdMagnPhaseToCpx,
                       fdUnwrapPhase, fdWrapPhase, fdGroupDelayMs, fdCpxMul, fdConv, fdDeconv,
                       fdMinimumPhase, fdMagnPhaseToTd, fdMagnInvWithTarget, fdPhaseInv)
from .smoothing import (fdHannSmoothing, fdpHannSmoothing, fdRectSmoothing, fdpRectSmoothing,
                        fdCpxHannSmoothing, fdpCpxHannSmoothing, fdCpxRectSmoothing,
                        fdpCpxRectSmoothing, smoothParallel)
from .analysis import fdInterpolateMeasure, fdNormalizeMagn, MixingTimeMs, fdSegmentedTarget
from .autoeq import (tdIirBellFiltering, fdBellMagndB, fdAeqIirFindBellFreq, fdAeqIirFindBellQ,
                     fdAeqIirApplyBell, fdAeqCorrUpdateCurve, fdAeqFirCut)
from .plot import ComputePlotXY, ComputeTrackPlotXY
from .util import (NextPowerOfTwo, NextNumPowerOfTwo, FindPeakIdx, cMaxAbsIdx, LinTodB, FreqLog,
                   FFTShift, TukeyWin)
from .peaking import peaking_coeffs, peaking_level_db, grid_to_standard
from .smoothing import MAX_SMOOTHING_TERMS
from ._library import SIGNATURES as _SIGNATURES

EXPORTS = tuple(_SIGNATURES)
"""The names of the library's exports, each a function of this package."""

LIBRARY_PATH = _lib._ameq_path
"""Where the loaded library was found."""


# What the header's inline helpers compute, for help(); their arithmetic is the header's own.
_HELPER_DOCS = {
    "bellDesignRate": """The sample rate in Hz that a bell's design assumes at a rate fs other than 48000.

    freqHz  the bell's centre, whole Hz (int).
    Returns a float: 96000.0 above 60 Hz; at and below 60 Hz a smooth curve from 78000 at 0 Hz to
    95000 at 60 Hz (88000 at 20 Hz). At such an fs a bell's real centre lies at
    freqHz*fs/bellDesignRate(freqHz): a 1000 Hz bell at 44100 Hz lies at about 459 Hz.
    """,
    "effectiveBellQ": """The Q that the bell design uses for the grid Q value q at a gain index.

    gainIdx  index into GAIN_DB_GRID, 0 .. GAIN_IDX_MAX (int); another index raises IndexError.
    q        a grid Q value, normally Q_GRID[qIdx] (float).
    Returns factor*q (float): the factor is 1.9799 up to 3 dB of gain (cut or boost alike) and falls
    with the gain, 1.402197 at 6 dB, 0.997920 at 15 dB.
    """,
}


def _publish_codes():
    names = {}
    for key, value in _codes_load.DEFINES.items():
        if not key.startswith("AMEQ_AEQ_"):  # the engine's codes are ameq.eq's affair
            names[key[len("AMEQ_"):]] = value
    for key in _codes_load.TABLE_NAMES:
        short = key[len("ameq_"):] if key.lower().startswith("ameq_") else key
        names[short.upper()] = _codes_load.table(key)
    for key, fn in _codes_load.functions().items():
        words = key[len("ameq_"):].split("_")
        short = words[0] + "".join(w.capitalize() for w in words[1:])
        fn.__name__ = fn.__qualname__ = short
        fn.__doc__ = ("%s of the public header, computed with the same double operations in the "
                      "same order (arguments: %s)." % (key, ", ".join(fn.__code__.co_varnames[
                          :fn.__code__.co_argcount])))
        if short in _HELPER_DOCS:
            fn.__doc__ = _HELPER_DOCS[short] + "\n    " + fn.__doc__
        names[short] = fn
    return names


_CODES = _publish_codes()
globals().update(_CODES)
__version__ = _codes_load.DEFINES["AMEQ_VERSION_STRING"]

__all__ = sorted(EXPORTS + tuple(_CODES) + (
    "smoothParallel", "peaking_coeffs", "peaking_level_db", "grid_to_standard",
    "MAX_SMOOTHING_TERMS", "EXPORTS", "LIBRARY_PATH"), key=str.lower)
del _publish_codes, _HELPER_DOCS, _CODES


def __getattr__(name):
    """ameq.eq is loaded on first use: it needs the engine library, the rest of ameq does not."""
    if name == "eq":
        import importlib
        return importlib.import_module(".eq", __name__)
    raise AttributeError("module 'ameq' has no attribute %r" % name)
