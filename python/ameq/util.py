"""Array utilities: power-of-two helpers, peak searches, dB and log-frequency conversion, FFT
shift, Tukey taper."""
import numpy as np

from . import _checks as c
from ._loaded import lib


def NextPowerOfTwo(n):
    """The exponent e >= 1 of the smallest power of two 2^e >= n (1 for every n <= 2; 31 above
    2^30, where no power of two fits an int32).

    n  int within int32.   Returns an int.   Raises ValueError (n outside int32).
    """
    return int(lib.NextPowerOfTwo(c.i32("n", n)))


def NextNumPowerOfTwo(n):
    """The smallest power of two 2^e >= n with e >= 1 (so 1 gives 2); 0 for n above 2^30.

    n  int within int32.   Returns an int.   Raises ValueError (n outside int32).
    """
    return int(lib.NextNumPowerOfTwo(c.i32("n", n)))


def FindPeakIdx(x):
    """Index of the peak of a signal that may swing either way: the first occurrence of the
    largest value, or a negative extreme of strictly larger magnitude that comes first; NaN values
    are passed over; 0 when no value is positive.

    x  1-D float64 signal, at least one value.   Returns an int.   Raises ValueError (x empty).
    """
    x = c.real("x", x, 1)
    return int(lib.FindPeakIdx(c.ptr(x), x.shape[0]))


def cMaxAbsIdx(x):
    """Index of the first value of largest magnitude (a real array); NaN values are passed over;
    0 for an all-zero array.

    x  1-D float64 array, at least one value.   Returns an int.   Raises ValueError (x empty).
    """
    x = c.real("x", x, 1)
    return int(lib.cMaxAbsIdx(c.ptr(x), x.shape[0]))


def _map(fname, name, a):
    a = c.real(name, a)
    out = np.empty(a.shape[0])
    if a.shape[0]:
        getattr(lib, fname)(c.ptr(a), c.ptr(out), a.shape[0])
    return out


def LinTodB(x):
    """Levels 20*log10(|x| + 1e-10) dB of linear values (negative ones by magnitude).

    x  1-D float64.   Returns a new float64 array.
    """
    return _map("LinTodB", "x", x)


def FreqLog(freq):
    """log10(freq) for freq > 1 Hz, otherwise 0 (DC, negative values and NaN included).

    freq  1-D float64 frequencies, Hz.   Returns a new float64 array.
    """
    return _map("FreqLog", "freq", freq)


def FFTShift(x):
    """The halves of x swapped so that index 0 moves to the middle, like numpy.fft.fftshift
    (for odd lengths the first (n+1)/2 values go to the back).

    x  1-D float64.   Returns a new float64 array.
    """
    return _map("FFTShift", "x", x)


def TukeyWin(data, pre, ratio):
    """data tapered with a raised-cosine fade-in and fade-out around the centre sample data[pre]:
    with post = len(data) - pre - 1, A = pre*ratio and B = post*ratio, the first trunc(A) samples
    fade in by 0.5*(cos((i+1)*(pi/A) - pi) + 1) and the last trunc(B) fade out likewise.

    data   1-D float64 samples (left unchanged).   pre  index of the centre, 0 .. len(data) - 1.
    ratio  share of each side that fades, >= 0 (0, or A and B below 1, change nothing; above 1
           the fades overlap).
    Returns a new float64 array.   Raises ValueError (data empty, pre, ratio negative or NaN).
    """
    out = c.real("data", data, 1).copy()
    pre = c.i32("pre", pre)
    if not 0 <= pre < out.shape[0]:
        raise ValueError("pre: %d outside 0 .. %d" % (pre, out.shape[0] - 1))
    ratio = c.f64("ratio", ratio)
    if not ratio >= 0:
        raise ValueError("ratio: must be 0 or more, got %r" % ratio)
    lib.TukeyWin(c.ptr(out), pre, out.shape[0] - pre - 1, ratio)
    return out
