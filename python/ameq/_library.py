"""Finding and loading libameq, and the C signature of every export.

The library is looked for, in this order:

1. the path in the environment variable ``AMEQ_LIBRARY``;
2. beside the installed package: ``cmake --install`` records the library's place relative to the
   package folder in ``_install.py``;
3. inside the package folder, where ``pip install`` puts the library it built;
4. the system loader (``libameq.so.<major>``, then ``libameq.so``, then ``ctypes.util.find_library``).

The first candidate that loads and has every export wins; an ``ImportError`` lists every one that
was tried. A library named by ``AMEQ_LIBRARY`` is the caller's explicit choice: if it does not load,
nothing else is tried.
"""
import ctypes
import ctypes.util
import os

_here = os.path.dirname(os.path.abspath(__file__))

_d = ctypes.c_double
_f = ctypes.c_float
_i = ctypes.c_int32
_b = ctypes.c_uint8
_p = ctypes.c_void_p  # every array: the address of a contiguous numpy buffer

# name: (result type, argument types), in the order of the public header.
SIGNATURES = {
    "cFFT": (None, [_p, _i, _p, _p, _i, _b]),
    "cdFFT": (None, [_p, _i, _p, _p, _i, _b]),
    "rFFT": (None, [_p, _i, _p, _i, _b]),
    "rIFFT": (None, [_p, _p, _p, _i]),
    "rPSD": (None, [_p, _p, _p, _p, _i]),
    "fdMagn": (None, [_p, _p, _i]),
    "fdMagndB": (None, [_p, _p, _i]),
    "fdMagnToMagndB": (None, [_p, _p, _i]),
    "fdMagndBToMagn": (None, [_p, _p, _i]),
    "fdPhase": (None, [_p, _p, _i]),
    "fdMagnPhaseToCpx": (None, [_p, _p, _p, _i]),
    "fdUnwrapPhase": (None, [_p, _p, _i]),
    "fdWrapPhase": (None, [_p, _p, _i]),
    "fdGroupDelayMs": (None, [_p, _p, _p, _i]),
    "fdCpxMul": (None, [_p, _p, _p, _i]),
    "fdConv": (None, [_p, _i, _p, _i, _p]),
    "fdDeconv": (None, [_p, _p, _p, _d, _i]),
    "fdMinimumPhase": (None, [_p, _p, _i]),
    "fdMagnPhaseToTd": (None, [_p, _p, _p, _i, _i, _i]),
    "fdMagnInvWithTarget": (None, [_p, _p, _p, _d, _d, _p, _p, _i]),
    "fdPhaseInv": (None, [_p, _p, _p, _p, _d, _d, _p, _i]),
    "fdHannSmoothing": (None, [_p, _p, _d, _b, _d, _d, _i, _i]),
    "fdpHannSmoothing": (None, [_p, _p, _d, _b, _d, _d, _i, _i, _i]),
    "fdRectSmoothing": (None, [_p, _p, _d, _b, _d, _d, _i, _i]),
    "fdpRectSmoothing": (None, [_p, _p, _d, _b, _d, _d, _i, _i, _i]),
    "fdCpxHannSmoothing": (None, [_p, _p, _p, _p, _d, _b, _d, _d, _i, _i]),
    "fdpCpxHannSmoothing": (None, [_p, _p, _p, _p, _d, _b, _d, _d, _i, _i, _i]),
    "fdCpxRectSmoothing": (None, [_p, _p, _p, _p, _d, _b, _d, _d, _i, _i]),
    "fdpCpxRectSmoothing": (None, [_p, _p, _p, _p, _d, _b, _d, _d, _i, _i, _i]),
    "fdInterpolateMeasure": (None, [_p, _p, _p, _i, _p, _i, _i]),
    "fdNormalizeMagn": (None, [_p, _i]),
    "MixingTimeMs": (_i, [_p, _i, _i, _i]),
    "fdSegmentedTarget": (None, [_p, _p, _p, _i, _p, _p, _i]),
    "tdIirBellFiltering": (None, [_p, _p, _p, _i, _p, _i, _i]),
    "fdBellMagndB": (None, [_d, _d, _d, _p, _p, _i]),
    "fdAeqIirFindBellFreq": (_i, [_p, _p, _p, _p, _i]),
    "fdAeqIirFindBellQ": (_d, [_i, _p, _p, _i, _i, _p, _i, _i, _i]),
    "fdAeqIirApplyBell": (None, [_p, _p, _p, _i, _i, _i, _p, _i, _i]),
    "fdAeqCorrUpdateCurve": (None, [_p, _d, _d, _d, _d, _d, _d, _i, _p, _i]),
    "fdAeqFirCut": (_i, [_p, _p, _p, _p, _p, _i, _i, _d, _i]),
    "ComputePlotXY": (_i, [_i, _i, _p, _d, _d, _d, _i, _p, _i, _d, _d, _d, _p, _p]),
    "ComputeTrackPlotXY": (_i, [_f, _f, _f, _f, _i, _p, _i, _f, _f, _f, _p, _p]),
    "NextPowerOfTwo": (_i, [_i]),
    "NextNumPowerOfTwo": (_i, [_i]),
    "FindPeakIdx": (_i, [_p, _i]),
    "cMaxAbsIdx": (_i, [_p, _i]),
    "LinTodB": (None, [_p, _p, _i]),
    "FreqLog": (None, [_p, _p, _i]),
    "FFTShift": (None, [_p, _p, _i]),
    "TukeyWin": (None, [_p, _i, _i, _d]),
}


def candidates(stem, soversion, env_var, install_name):
    """Every place tried for the library lib<stem>.so, in order, as (description, path or name):
    the path in env_var, the file install_name of _install.py beside the installed package, the
    file in the package folder, the system loader."""
    found = []
    env = os.environ.get(env_var)
    if env:
        found.append((env_var, env))
    try:
        from . import _install  # written by cmake --install
        if hasattr(_install, install_name):
            found.append(("beside the installed package", os.path.normpath(os.path.join(
                _here, _install.LIBRARY_DIR_RELPATH, getattr(_install, install_name)))))
    except ImportError:
        pass
    names = ("lib%s.so.%s" % (stem, soversion), "lib%s.so" % stem)
    for name in names:
        found.append(("inside the package folder", os.path.join(_here, name)))
    for name in names:
        found.append(("system loader", name))
    name = ctypes.util.find_library(stem)
    if name:
        found.append(("system loader (find_library)", name))
    return found


def open_first(what, places, signatures, env_var):
    """The first of places that loads and has every function of signatures, with each one's
    signature declared; raises ImportError listing every place tried. A library named by env_var
    is the caller's explicit choice: if it does not load, nothing else is tried."""
    tried = []
    for how, where in places:
        explicit = how == env_var
        if os.sep in where and not os.path.exists(where):
            tried.append("%s: %s (no such file)" % (how, where))
            if explicit:
                break
            continue
        try:
            lib = ctypes.CDLL(where)  # CDLL releases the GIL during every call
        except OSError as e:
            tried.append("%s: %s (%s)" % (how, where, e))
            if explicit:
                break
            continue
        missing = [n for n in signatures if not hasattr(lib, n)]
        if missing:
            tried.append("%s: %s (lacks %s)" % (how, where, ", ".join(missing)))
            if explicit:
                break
            continue
        for name, (restype, argtypes) in signatures.items():
            fn = getattr(lib, name)
            fn.restype = restype
            fn.argtypes = argtypes
        lib._ameq_path = where
        return lib
    hint = ("%s names the library to use; unset it to search" % env_var if os.environ.get(env_var)
            else "Set %s to the path of %s" % (env_var, what))
    raise ImportError("ameq: cannot load %s; tried:\n  %s\n%s." % (what, "\n  ".join(tried), hint))


def load(soversion):
    """Loads libameq and declares every export's signature; raises ImportError if none loads."""
    return open_first("libameq.so", candidates("ameq", soversion, "AMEQ_LIBRARY", "LIBRARY_FILE"),
                      SIGNATURES, "AMEQ_LIBRARY")
