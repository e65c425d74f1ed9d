"""Complex and real FFTs and the power spectrum."""
import numpy as np

from . import _checks as c
from ._loaded import lib


def _nfft(x, n, lo):
    """The transform size: n, or x's length when n is not given (then x is named in the error)."""
    if n is None:
        return c.fft_size("x", x.shape[0], lo, length=True)
    return c.fft_size("n", n, lo)


def cFFT(x, n=None, inverse=False):
    """Radix-2 complex FFT, like numpy.fft.fft (forward) or numpy.fft.ifft (inverse).

    x        1-D array of complex values (converted to complex128; real input gets zero imaginary
             parts).
    n        transform size, a power of two within 1 ..= 2^23; default len(x). x is padded with
             zeros or cut to its first n values.
    inverse  False: forward, unscaled, out[k] = sum x[m] e^(-2 pi i k m / n);
             True: inverse, scaled by 1/n.
    Returns a new complex128 array of n bins. The stage scratch of the C call is internal.
    Raises ValueError (n; x when n is not given and len(x) is no power of two), MemoryError (the
    FFT tables could not be allocated).
    """
    x = c.cpx("x", x)
    nfft = _nfft(x, n, 1)
    work = np.empty(2 * nfft)
    out = c.unwritten(2 * nfft)
    lib.cFFT(c.ptr(x), min(x.shape[0], nfft), c.ptr(work), c.ptr(out), nfft, c.flag(inverse))
    c.check_written("cFFT", out)
    return out.view(np.complex128)


def cdFFT(x, n=None, halfOnly=False):
    """Spectra of two real sequences in one complex FFT: A in x.real, B in x.imag.

    x         1-D complex array (complex128); A = x.real, B = x.imag.
    n         transform size, a power of two within 2 ..= 2^23; default len(x); x padded or cut.
    halfOnly  False: two full spectra of n bins each (bin n-k = conj bin k);
              True: only bins 0 .. n/2 of each (the rest of the C output is scratch and is dropped).
    Returns (A, B): two complex128 arrays, n bins each, or n/2 + 1 with halfOnly. Each equals
    numpy.fft.fft of the corresponding real sequence (to rounding).
    Raises ValueError (n, or x when n is not given), MemoryError (FFT tables).
    """
    x = c.cpx("x", x)
    nfft = _nfft(x, n, 2)
    outA = c.unwritten(2 * nfft)
    outB = np.empty(2 * nfft)
    lib.cdFFT(c.ptr(x), min(x.shape[0], nfft), c.ptr(outA), c.ptr(outB), nfft, c.flag(halfOnly))
    c.check_written("cdFFT", outA)
    a, b = outA.view(np.complex128), outB.view(np.complex128)
    if halfOnly:
        return a[:nfft // 2 + 1], b[:nfft // 2 + 1]
    return a, b


def rFFT(x, n=None, halfOnly=True):
    """Unscaled FFT of a real signal, like numpy.fft.rfft (halfOnly) or numpy.fft.fft.

    x         1-D real signal (converted to float64).
    n         transform size, a power of two within 2 ..= 2^23; default len(x). x is padded with
              zeros or cut to its first n samples.
    halfOnly  True (default): the half spectrum, n/2 + 1 bins, DC first, Nyquist last, both with
              imaginary part exactly 0; False: the full spectrum of n bins.
    Returns a complex128 array: a view of the 2*n doubles the C call writes (its upper half is the
    transform's scratch), cut to the bins of the result.
    Raises ValueError (x complex, n; x when n is not given and len(x) is no power of two),
    MemoryError (FFT tables).
    """
    x = c.real("x", x)
    nfft = _nfft(x, n, 2)
    out = c.unwritten(2 * nfft)
    lib.rFFT(c.ptr(x), min(x.shape[0], nfft), c.ptr(out), nfft, c.flag(halfOnly))
    c.check_written("rFFT", out)
    spec = out.view(np.complex128)
    return spec[:nfft // 2 + 1] if halfOnly else spec


def rIFFT(X, n=None):
    """Real signal of a half spectrum, scaled by 1/n, like numpy.fft.irfft: rIFFT(rFFT(x)) == x.

    X   1-D complex half spectrum (complex128), bins 0 .. n/2. The imaginary parts of bins 0 and
        n/2 are not read.
    n   transform size, a power of two within 2 ..= 2^23; default 2*(len(X) - 1). X is cut to, or
        padded with zeros to, n/2 + 1 bins.
    Returns a new float64 array of n samples.
    Raises ValueError (X's length, n), MemoryError (FFT tables).
    """
    X = c.cpx("X", X)
    if n is None:
        nfft = c.half_size("X", X)
    else:
        nfft = c.fft_size("n", n)
        X = c.fit(X, nfft // 2 + 1)
    work = np.empty(2 * nfft)
    out = c.unwritten(nfft)
    lib.rIFFT(c.ptr(X), c.ptr(work), c.ptr(out), nfft)
    c.check_written("rIFFT", out)
    return out


def rPSD(x, n=None):
    """One-sided power spectrum of a real signal, linear and in dB.

    With p(k) = |rFFT(x, n)[k]|^2: psd[0] = p(0) + 1e-20, psd[n/2] = p(n/2) + 1e-20,
    psd[k] = 2*p(k) + 1e-20 otherwise; psdDb = 10*log10(psd). No division by n or a window power.
    x  1-D real signal (float64).
    n  transform size, a power of two within 2 ..= 2^23; default len(x); x padded or cut to n.
    Returns (spectrum, psd, psdDb): the complex128 half spectrum (n/2 + 1 bins) that the C call
    writes on the way, then two float64 arrays of n/2 + 1 values.
    Raises ValueError (x complex, n, or x when n is not given), MemoryError (FFT tables).
    """
    x = c.real("x", x)
    nfft = _nfft(x, n, 2)
    x = c.fit(x, nfft)
    spec = np.empty(2 * nfft)
    psd = c.unwritten(nfft // 2 + 1)
    psdDb = np.empty(nfft // 2 + 1)
    lib.rPSD(c.ptr(x), c.ptr(spec), c.ptr(psd), c.ptr(psdDb), nfft)
    c.check_written("rPSD", psd)
    return spec.view(np.complex128)[:nfft // 2 + 1], psd, psdDb
