"""Argument checks and conversions shared by every wrapper.

Arrays are converted once to contiguous float64, complex128, int32 or float32 (a real array asked
for as complex gets zero imaginary parts; a complex array asked for as real raises). Scalars that
the C side takes as int32 are range-checked, because ctypes would silently wrap them.
"""
import math
import numbers

import numpy as np

INT32_MIN = -(2 ** 31)
INT32_MAX = 2 ** 31 - 1
MAX_FFT = 2 ** 23

# A signalling NaN that no arithmetic produces: any operation on a NaN yields a quiet one. Outputs of
# exports that allocate (or fetch FFT tables) start filled with it; an element that still holds these
# exact bits after the call was not written, so the library could not get its memory.
UNWRITTEN_BITS = np.uint64(0x7FF0A3E95EED0001)


def _array(name, a):
    """a as a numpy array of at least one dimension (a scalar is not taken for a 1-element array)."""
    try:
        arr = np.asarray(a)
    except (TypeError, ValueError) as e:  # ragged nested sequences
        raise ValueError("%s: not an array of numbers (%s)" % (name, e)) from e
    if arr.ndim == 0:
        raise ValueError("%s: a 1-D array is expected, got the scalar %r" % (name, a))
    return arr


def _convert(name, arr, dtype):
    try:
        return np.ascontiguousarray(arr, dtype=dtype)
    except (TypeError, ValueError) as e:
        raise ValueError("%s: cannot be converted to %s numbers (%s)"
                         % (name, np.dtype(dtype).name, e)) from e


def real(name, a, min_len=0):
    """a as a contiguous 1-D float64 array."""
    arr = _array(name, a)
    if np.iscomplexobj(arr):
        raise ValueError("%s: complex values where real ones are expected" % name)
    return _finish(name, _convert(name, arr, np.float64), min_len)


def cpx(name, a, min_len=0):
    """a as a contiguous 1-D complex128 array (interleaved re, im in memory)."""
    return _finish(name, _convert(name, _array(name, a), np.complex128), min_len)


def cpx_only(name, a, min_len=0, hint=""):
    """a as a contiguous 1-D complex128 array; a real array raises (hint says what takes it)."""
    arr = _array(name, a)
    if not np.iscomplexobj(arr):
        raise ValueError("%s: complex bins are expected, got %s values%s"
                         % (name, arr.dtype.name, hint))
    return cpx(name, arr, min_len)


def single(name, a, min_len=0):
    """a as a contiguous 1-D float32 array."""
    arr = _array(name, a)
    if np.iscomplexobj(arr):
        raise ValueError("%s: complex values where real ones are expected" % name)
    return _finish(name, _convert(name, arr, np.float32), min_len)


def ints(name, a, min_len=0):
    """a as a contiguous 1-D int32 array; every value must be a whole number within int32."""
    arr = _array(name, a)
    if arr.dtype.kind not in "iub":
        if arr.dtype.kind != "f" or not np.all(np.isfinite(arr)) or not np.all(arr == np.trunc(arr)):
            raise ValueError("%s: whole numbers expected" % name)
    if arr.size and (arr.min() < INT32_MIN or arr.max() > INT32_MAX):
        raise ValueError("%s: values outside the int32 range" % name)
    return _finish(name, np.ascontiguousarray(arr, dtype=np.int32), min_len)


def _finish(name, arr, min_len):
    if arr.ndim != 1:
        raise ValueError("%s: a 1-D array is expected, got shape %s" % (name, arr.shape))
    if arr.shape[0] > INT32_MAX:
        raise ValueError("%s: more than 2^31 - 1 elements" % name)
    if arr.shape[0] < min_len:
        raise ValueError("%s: at least %d value%s needed, got %d"
                         % (name, min_len, " is" if min_len == 1 else "s are", arr.shape[0]))
    return arr


def same_length(**arrays):
    """Raises unless every array has the length of the first; returns that length."""
    names = list(arrays)
    n = arrays[names[0]].shape[0]
    for k in names[1:]:
        if arrays[k].shape[0] != n:
            raise ValueError("%s: length %d differs from %s's %d" % (k, arrays[k].shape[0], names[0], n))
    return n


def _item(v):
    """The value of a 0-d array (what np.load gives for a saved scalar), else v."""
    if isinstance(v, np.ndarray) and v.ndim == 0:
        return v[()]
    return v


def i32(name, v):
    """v as a Python int within int32 (bools, integral floats and 0-d arrays accepted)."""
    v = _item(v)
    if isinstance(v, (bool, np.bool_)):
        return int(v)
    if isinstance(v, numbers.Integral):
        v = int(v)
    elif isinstance(v, numbers.Real) and float(v).is_integer():
        v = int(v)
    else:
        raise ValueError("%s: a whole number is expected, got %r" % (name, v))
    if not INT32_MIN <= v <= INT32_MAX:
        raise ValueError("%s: %d lies outside the int32 range" % (name, v))
    return v


def f64(name, v, finite=False):
    """v as a Python float (a 0-d array accepted)."""
    v = _item(v)
    if not isinstance(v, numbers.Real):
        raise ValueError("%s: a real number is expected, got %r" % (name, v))
    try:
        v = float(v)
    except OverflowError as e:  # an int beyond the doubles
        raise ValueError("%s: %s" % (name, e)) from e
    if finite and not math.isfinite(v):
        raise ValueError("%s: a finite number is expected, got %r" % (name, v))
    return v


def flag(v):
    return 1 if v else 0


def fft_size(name, nfft, lo=2, length=False):
    """Raises unless nfft is a power of two within lo ..= 2^23. length: nfft is the length of the
    array name (no n was given), and the message says so."""
    nfft = i32(name, nfft)
    if nfft < lo or nfft > MAX_FFT or nfft & (nfft - 1):
        if length:
            raise ValueError("%s: its length %d is not a power of two within %d ..= 2^23; pass n "
                             "to pad or cut it" % (name, nfft, lo))
        raise ValueError("%s: %d is not a power of two within %d ..= 2^23" % (name, nfft, lo))
    return nfft


def half_size(name, arr):
    """nfft of a half spectrum of B bins, 2*(B - 1), checked as a transform size."""
    b = arr.shape[0]
    nfft = 2 * (b - 1)
    if b < 2 or nfft > MAX_FFT or nfft & (nfft - 1):
        raise ValueError("%s: %d bins is not a half spectrum nfft/2 + 1 of a power of two nfft "
                         "within 2 ..= 2^23" % (name, b))
    return nfft


def fit(arr, n):
    """arr cut or padded with zeros to n values (a new array only when the length differs)."""
    if arr.shape[0] == n:
        return arr
    out = np.zeros(n, dtype=arr.dtype)
    m = min(n, arr.shape[0])
    out[:m] = arr[:m]
    return out


def unwritten(shape, dtype=np.float64):
    """A new array whose every double holds the unwritten marker."""
    out = np.empty(shape, dtype=dtype)
    out.view(np.uint64)[...] = UNWRITTEN_BITS
    return out


def mark(arr, start=0, stop=None):
    """Fills arr[start:stop] (a float64 array) with the unwritten marker."""
    arr[start:stop].view(np.uint64)[...] = UNWRITTEN_BITS


def check_written(what, arr, index=0):
    """Raises MemoryError if the double at index of arr still holds the unwritten marker."""
    if arr.view(np.uint64).reshape(-1)[index] == UNWRITTEN_BITS:
        raise MemoryError("%s: the library could not get its scratch memory or FFT tables" % what)


def ptr(arr):
    return arr.ctypes.data


def writable_out(name, out, n, dtype=np.float64):
    """A caller's output array for in-place filling: contiguous, writable, dtype, length >= n."""
    if not isinstance(out, np.ndarray) or out.dtype != dtype or out.ndim != 1:
        raise ValueError("%s: a 1-D %s numpy array is expected" % (name, np.dtype(dtype).name))
    if not out.flags.c_contiguous or not out.flags.writeable:
        raise ValueError("%s: must be C-contiguous and writable" % name)
    if out.shape[0] < n:
        raise ValueError("%s: at least %d values are needed, got %d" % (name, n, out.shape[0]))
    return out


def no_overlap(name, arr, *others):
    for other_name, other in others:
        if np.may_share_memory(arr, other):
            raise ValueError("%s: must not share memory with %s" % (name, other_name))
