"""Spectrum conversions, phase tools, products and convolution, minimum phase, inversion."""
import numpy as np

from . import _checks as c
from ._checks import MAX_FFT
from ._loaded import lib


def _elementwise(fname, src, dst_dtype):
    n = src.shape[0]
    out = np.empty(n, dtype=dst_dtype)
    if n:
        getattr(lib, fname)(c.ptr(src), c.ptr(out), n)
    return out


def fdMagn(cpx):
    """Linear magnitudes |X| = sqrt(re^2 + im^2) of complex bins.

    cpx  1-D complex array (complex128).   Returns a new float64 array of len(cpx).
    """
    return _elementwise("fdMagn", c.cpx("cpx", cpx), np.float64)


def fdMagndB(cpx):
    """Levels 10*log10(re^2 + im^2 + 1e-20) dB of complex bins (a zero bin gives -200 dB).

    cpx  1-D complex array (complex128), such as rFFT's result; a real array raises ValueError
         (linear magnitudes are fdMagnToMagndB's).   Returns a new float64 array of len(cpx).
    """
    return _elementwise("fdMagndB", c.cpx_only("cpx", cpx, hint="; fdMagnToMagndB takes linear "
                                                "magnitudes"), np.float64)


def fdMagnToMagndB(mag):
    """Levels 20*log10(mag + 1e-10) dB of linear magnitudes (0 gives -200 dB; below -1e-10 NaN).

    mag  1-D float64 magnitudes.   Returns a new float64 array.
    """
    return _elementwise("fdMagnToMagndB", c.real("mag", mag), np.float64)


def fdMagndBToMagn(magDb):
    """Linear magnitudes pow(10, 0.05*magDb) of levels in dB.

    magDb  1-D float64 levels, dB.   Returns a new float64 array.
    """
    return _elementwise("fdMagndBToMagn", c.real("magDb", magDb), np.float64)


def fdPhase(cpx):
    """Phases atan2(im, re) in (-pi, pi] of complex bins; the last bin (Nyquist of a half
    spectrum) is set to 0 without being read.

    cpx  1-D complex array (complex128).   Returns a new float64 array of radians.
    """
    return _elementwise("fdPhase", c.cpx("cpx", cpx), np.float64)


def fdMagnPhaseToCpx(magDb, phase):
    """Complex bins m*(cos phase, sin phase) with m = pow(10, 0.05*magDb).

    magDb  1-D float64 levels in dB (not linear magnitudes).   phase  1-D float64 radians, same
    length.   Returns a new complex128 array.   Raises ValueError (mismatched lengths).
    """
    magDb, phase = c.real("magDb", magDb), c.real("phase", phase)
    n = c.same_length(magDb=magDb, phase=phase)
    out = np.empty(n, dtype=np.complex128)
    if n:
        lib.fdMagnPhaseToCpx(c.ptr(magDb), c.ptr(phase), c.ptr(out), n)
    return out


def fdUnwrapPhase(phase):
    """Unwrapped phase: whole turns added so that no step between neighbours is pi or more, like
    numpy.unwrap (a step of exactly +-pi is kept; 3 pi becomes pi, -3 pi becomes -pi).

    phase  1-D float64 radians.   Returns a new float64 array.
    """
    return _elementwise("fdUnwrapPhase", c.real("phase", phase), np.float64)


def fdWrapPhase(phase):
    """Phase wrapped into [-pi, pi): phase - 2pi*floor((phase + pi)/(2 pi)); pi wraps to -pi.

    phase  1-D float64 radians.   Returns a new float64 array.
    """
    return _elementwise("fdWrapPhase", c.real("phase", phase), np.float64)


def fdGroupDelayMs(freq, phase):
    """Group delay in ms by backward differences: out[0] = 0,
    out[i] = (phase[i-1] - phase[i])*1000/(2 pi) / (freq[i] - freq[i-1]).

    freq   1-D float64 frequencies, Hz.   phase  1-D float64 unwrapped phase, radians, same length.
    Returns a new float64 array of ms.   Raises ValueError (mismatched lengths).
    """
    freq, phase = c.real("freq", freq), c.real("phase", phase)
    n = c.same_length(freq=freq, phase=phase)
    out = np.empty(n)
    if n:
        lib.fdGroupDelayMs(c.ptr(freq), c.ptr(phase), c.ptr(out), n)
    return out


def fdCpxMul(a, b):
    """Element-wise complex product a*b = (ar*br - ai*bi, ar*bi + ai*br).

    a, b  1-D complex arrays (complex128) of one length.   Returns a new complex128 array.
    Raises ValueError (mismatched lengths).
    """
    a, b = c.cpx("a", a), c.cpx("b", b)
    n = c.same_length(a=a, b=b)
    out = np.empty(n, dtype=np.complex128)
    if n:
        lib.fdCpxMul(c.ptr(a), c.ptr(b), c.ptr(out), n)
    return out


def fdConv(x, h):
    """Linear convolution of two real signals through real FFTs, like numpy.convolve(x, h).

    x, h  1-D float64 signals, at least one sample each; len(x) + len(h) - 1 at most 2^23.
    Returns a new float64 array of len(x) + len(h) - 1 samples (a view of the power-of-two
    block the C call writes, whose tail is zero to rounding).
    Raises ValueError (x, h empty or too long), MemoryError (scratch, FFT tables).
    """
    x, h = c.real("x", x, 1), c.real("h", h, 1)
    total = x.shape[0] + h.shape[0] - 1
    if total > MAX_FFT:
        raise ValueError("h: len(x) + len(h) - 1 = %d exceeds 2^23" % total)
    size = int(lib.NextNumPowerOfTwo(total))
    out = c.unwritten(size)
    lib.fdConv(c.ptr(x), x.shape[0], c.ptr(h), h.shape[0], c.ptr(out))
    c.check_written("fdConv", out)
    return out[:total]


def fdDeconv(rec, ref, eps, n=None):
    """Regularised circular deconvolution IFFT(Y*conj(X)/(|X|^2 + eps)), Y = FFT(rec), X = FFT(ref).

    rec  1-D float64 recorded signal (numerator).   ref  1-D float64 reference (denominator).
    eps  added to the reference's power in every bin (0: plain division).
    n    transform size, a power of two within 2 ..= 2^23; default len(rec), and then ref must
         have the same length; with n given, both are padded with zeros or cut to n.
    Returns a new float64 array of n samples.
    Raises ValueError (n; rec when n is not given and len(rec) is no power of two; mismatched
    lengths), MemoryError (scratch, FFT tables).
    """
    rec, ref = c.real("rec", rec), c.real("ref", ref)
    eps = c.f64("eps", eps)
    if n is None:
        c.same_length(rec=rec, ref=ref)
        nfft = c.fft_size("rec", rec.shape[0], 2, length=True)
    else:
        nfft = c.fft_size("n", n)
        rec, ref = c.fit(rec, nfft), c.fit(ref, nfft)
    out = c.unwritten(nfft)
    lib.fdDeconv(c.ptr(rec), c.ptr(ref), c.ptr(out), eps, nfft)
    c.check_written("fdDeconv", out)
    return out


def fdMinimumPhase(mag):
    """Minimum-phase impulse response with the linear magnitude mag, by the real cepstrum
    (ln(mag + 1e-5) floors the level near -100 dB; a flat 1 gives a pulse of 1 + 1e-5).

    mag  1-D float64 linear magnitudes of a half spectrum, nfft/2 + 1 bins (nfft a power of two
         within 2 ..= 2^23).
    Returns a new float64 array of nfft samples.
    Raises ValueError (mag's length), MemoryError (scratch, FFT tables).
    """
    mag = c.real("mag", mag)
    nfft = c.half_size("mag", mag)
    out = c.unwritten(nfft)
    lib.fdMinimumPhase(c.ptr(mag), c.ptr(out), nfft)
    c.check_written("fdMinimumPhase", out)
    return out


def fdMagnPhaseToTd(magDb, phase, outLen, preSamples=0):
    """A window of the circular impulse response of a half spectrum given as level and phase.

    The response T = rIFFT(fdMagnPhaseToCpx(magDb, phase)) has time zero at T[0] and time -m at
    T[nfft - m]; out[i] is the response at time i - preSamples.
    magDb       1-D float64 levels in dB, nfft/2 + 1 bins (nfft a power of two, 2 ..= 2^23).
    phase       1-D float64 radians, same length.
    outLen      samples in the window, 1 .. 2*nfft.
    preSamples  samples before time zero: 0 <= preSamples <= outLen, preSamples <= nfft and
                outLen - preSamples <= nfft.
    Returns a new float64 array of outLen samples.
    Raises ValueError (lengths, outLen, preSamples), MemoryError (scratch, FFT tables).
    """
    magDb, phase = c.real("magDb", magDb), c.real("phase", phase)
    c.same_length(magDb=magDb, phase=phase)
    nfft = c.half_size("magDb", magDb)
    outLen, preSamples = c.i32("outLen", outLen), c.i32("preSamples", preSamples)
    if not 1 <= outLen <= 2 * nfft:  # at most nfft samples on each side of time zero
        raise ValueError("outLen: %d outside 1 .. 2*nfft (nfft %d)" % (outLen, nfft))
    if not 0 <= preSamples <= min(outLen, nfft) or outLen - preSamples > nfft:
        raise ValueError("preSamples: %d outside 0 .. min(outLen, nfft) with outLen - preSamples "
                         "<= nfft (outLen %d, nfft %d)" % (preSamples, outLen, nfft))
    out = c.unwritten(outLen)
    lib.fdMagnPhaseToTd(c.ptr(magDb), c.ptr(phase), c.ptr(out), outLen, preSamples, nfft)
    c.check_written("fdMagnPhaseToTd", out)
    return out


def fdMagnInvWithTarget(measDb, targetDb, baseDb, reg, maxDb, weight):
    """Regularised inversion in dB, bin by bin: with d = measDb - targetDb,
    v = baseDb + weight*(d - 20*log10(reg + 10^(0.1*d))) where weight > 0, else baseDb;
    out = min(v, maxDb) (a NaN v gives maxDb). reg = 0 gives exactly -d.

    measDb, targetDb, baseDb, weight  1-D float64 arrays of one length (levels in dB; weights).
    reg    regularisation on the scale of a power ratio.   maxDb  upper cap, dB.
    Returns a new float64 array of dB.   Raises ValueError (mismatched lengths).
    """
    measDb, targetDb = c.real("measDb", measDb), c.real("targetDb", targetDb)
    baseDb, weight = c.real("baseDb", baseDb), c.real("weight", weight)
    n = c.same_length(measDb=measDb, targetDb=targetDb, baseDb=baseDb, weight=weight)
    out = np.empty(n)
    if n:
        lib.fdMagnInvWithTarget(c.ptr(measDb), c.ptr(targetDb), c.ptr(baseDb), c.f64("reg", reg),
                                c.f64("maxDb", maxDb), c.ptr(weight), c.ptr(out), n)
    return out


def fdPhaseInv(freq, phase, basePhase, weight, fFade, fMax):
    """Phase correction inverting a blend of phase and basePhase where weight > 0 (up to fMax),
    faded to whole turns between fFade (clamped to 0.794*fMax .. 0.891*fMax) and fMax.

    freq       1-D float64 bin frequencies, Hz, ascending; at least 2 bins.
    phase      1-D float64 unwrapped phase inverted where the weight is 1, radians.
    basePhase  1-D float64 phase inverted where the weight is 0, radians.
    weight     1-D float64 blend weight per bin.   All four of one length.
    fFade      requested start of the fade, Hz.   fMax  upper limit of the correction, Hz, > 0.
    Returns a new float64 array of radians.
    Raises ValueError (mismatched lengths, fewer than 2 bins, fMax not positive).
    """
    freq, phase = c.real("freq", freq), c.real("phase", phase)
    basePhase, weight = c.real("basePhase", basePhase), c.real("weight", weight)
    n = c.same_length(freq=freq, phase=phase, basePhase=basePhase, weight=weight)
    if n < 2:
        raise ValueError("freq: at least 2 bins are needed, got %d" % n)
    fFade, fMax = c.f64("fFade", fFade), c.f64("fMax", fMax)
    if not fMax > 0:
        raise ValueError("fMax: must be positive, got %r" % fMax)
    out = np.empty(n)
    lib.fdPhaseInv(c.ptr(freq), c.ptr(phase), c.ptr(basePhase), c.ptr(weight), fFade, fMax,
                   c.ptr(out), n)
    return out
