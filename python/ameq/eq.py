"""ameq.eq: the whole auto-EQ, from a measurement to bells, FIR, curves and files, over the engine
libameq_autoeq (the one that ameq-autoeq runs, so the same input and options give the same bells).

    r = ameq.eq.fit(freq, level_db)                      # a frequency response (phase optional)
    r = ameq.eq.fit_impulse(ir, 44100, bells=8)          # an impulse response at its rate
    r = ameq.eq.read_response("room.txt").fit(max_q=6)   # response text or an audio file
    r = ameq.eq.fit_average([m1, m2, m3], weights=[2, 1, 1])
    r.bells            [(fc, gain_db, q), ...] in standard form, for the rate the input was at
    r.write("out")     bells.txt, response.csv, response.svg (and fir.wav) as the tool writes them

Options are the engine's, by the names of the tool's long options with '_' for '-' (max_q for
--max-q), each at the engine's default unless given; options() lists them with defaults and help.
A value is a number, a text as the tool's command line takes it ("1/6", "linear"), or for band a
pair (lo_hz, hi_hz). target and mic_cal take a name ("room"), a path, or arrays (freq_hz,
level_db): target=(f, db) aims the correction at that curve (only its shape matters), mic_cal=(f,
db) takes a microphone's calibration off the response first. Everything the engine refuses raises ValueError with the engine's message
(an option named as Python spells it); a run that runs out of memory raises MemoryError.

Rates: the library designs bells for 48000 and 96000 Hz only, so the engine fits at those. An
impulse response at another rate (8000 .. 768000 Hz) is resampled by the engine (to 48000 Hz below
88200 Hz, else to 96000 Hz) with a note in the result's notes, unless resample=False, which
refuses it; the bells are written in standard form for the response's own rate and the FIR is
resampled back to it. A frequency response is analysed at the fs option's rate (48000 or 96000).
"""
import collections
import ctypes
import math
import numbers
import os
import weakref

import numpy as np

from . import _checks as c
from ._codes_load import DEFINES
from ._engine import lib
from .peaking import grid_to_standard, peaking_coeffs, peaking_level_db  # noqa: F401 (re-exported)

_OK = DEFINES["AMEQ_AEQ_OK"]
_RUN_ERROR = DEFINES["AMEQ_AEQ_RUN_ERROR"]
_FIT_RATES = (48000, 96000)  # the rates the library designs bells for, so the engine's fit rates

__all__ = ["fit", "fit_impulse", "fit_average", "read_response", "impulse", "response", "options",
           "Measurement", "Result", "grid_to_standard", "peaking_coeffs", "peaking_level_db"]

Option = collections.namedtuple("Option", "name form default help")
Option.__doc__ = "An engine option: its engine name, the form of its value, its default, its help."


def _text(b):
    return b.decode("utf-8", "replace") if b is not None else None


def options():
    """The engine's options, by their Python keyword (max_q), in the order of the tool's --help:
    a dict of Option(name, form, default, help), the defaults as text, from the engine's table."""
    found = {}
    for i in range(lib.ameq_aeq_option_count()):
        name = _text(lib.ameq_aeq_option_name(i))
        found[name.replace("-", "_")] = Option(name, _text(lib.ameq_aeq_option_value_form(i)),
                                               _text(lib.ameq_aeq_option_default(i)),
                                               _text(lib.ameq_aeq_option_help(i)))
    return found


def _pythonic(message):
    """The engine's message with a leading "--max-q:" spelt as the keyword, "max_q:"."""
    if message.startswith("--"):
        head, sep, rest = message[2:].partition(":")
        if sep and " " not in head:
            return head.replace("-", "_") + ":" + rest
    return message


class _Owned:
    """A C object of the engine and the function that frees it, freed with its Python owner."""

    def __init__(self, handle, free, what):
        if not handle:
            raise MemoryError("ameq.eq: the engine could not get the memory for %s" % what)
        self._as_parameter_ = handle
        self._finalizer = weakref.finalize(self, free, handle)


def _points(key, value):
    """A curve given as arrays, (freq_hz, level_db) or an (n, 2) array, as the engine's option text
    "points:F L;F L;..." with every number in a form that reads back exactly."""
    try:
        arr = np.asarray(value, dtype=np.float64)
    except (TypeError, ValueError):
        arr = None
    if arr is not None and arr.ndim == 2 and arr.shape[1] == 2 and arr.shape[0] != 2:
        arr = arr.T
    if arr is None or arr.ndim != 2 or arr.shape[0] != 2 or arr.shape[1] < 2:
        raise ValueError("%s: a name, a path, or arrays (freq_hz, level_db) of two or more points are expected, "
                         "got %r" % (key, value))
    if not np.all(np.isfinite(arr)):
        raise ValueError("%s: the points must be finite" % key)
    return "points:" + ";".join("%r %r" % (float(f), float(v)) for f, v in zip(arr[0], arr[1]))


class _Options(_Owned):
    def __init__(self, given):
        super().__init__(lib.ameq_aeq_options_new(), lib.ameq_aeq_options_free, "its options")
        for key, value in given.items():
            if value is not None:
                self._set(key, value)

    def _set(self, key, value):
        name = key.replace("_", "-")
        if lib.ameq_aeq_option_find(name.encode()) < 0:
            raise ValueError("%s: not an option of the engine; ameq.eq.options() lists them (%s)"
                             % (key, ", ".join(options())))
        value = c._item(value)
        if isinstance(value, os.PathLike):  # an option naming a file takes its path as text
            value = os.fspath(value)
        if name in ("target", "mic-cal") and not isinstance(value, str):
            value = _points(key, value)
        if name == "band" and not isinstance(value, str):
            try:
                lo, hi = (c.f64("band", v) for v in value)
            except (TypeError, ValueError):
                raise ValueError("band: a pair (lo_hz, hi_hz) or the text 'LO HI' is expected, got %r"
                                 % (value,)) from None
            status = lib.ameq_aeq_options_set_band(self, lo, hi)
        elif name == "columns" and not isinstance(value, str):
            status = lib.ameq_aeq_options_set(self, b"columns", ",".join(str(v) for v in value).encode())
        elif isinstance(value, str):
            status = lib.ameq_aeq_options_set(self, name.encode(), value.encode())
        elif isinstance(value, numbers.Real) and not isinstance(value, (bool, np.bool_)):
            status = lib.ameq_aeq_options_set_number(self, name.encode(), float(value))
        else:
            raise ValueError("%s: a number or a text is expected, got %r" % (key, value))
        if status != _OK:
            raise ValueError(_pythonic(_text(lib.ameq_aeq_options_message(self))))


class Measurement(_Owned):
    """A measurement the engine can fit: made by impulse(), response() or read_response().

    description  how the outputs name it ("room.wav (impulse response, 30000 samples at 44100 Hz)")
    rate         its own rate, Hz (0 for a frequency response, analysed at the fs option's rate)
    is_impulse   True for an impulse response
    fit(**options) runs the whole analysis and fit and returns a Result.
    """

    def __init__(self, handle):
        super().__init__(handle, lib.ameq_aeq_measurement_free, "a measurement")
        if lib.ameq_aeq_measurement_status(self) != _OK:
            raise ValueError(_text(lib.ameq_aeq_measurement_message(self)))
        self.description = _text(lib.ameq_aeq_measurement_description(self))
        self.rate = int(lib.ameq_aeq_measurement_rate(self))
        self.is_impulse = bool(lib.ameq_aeq_measurement_is_impulse(self))

    def fit(self, **options):
        """The whole analysis and fit of this measurement with the options (see help(ameq.eq))."""
        opts = _Options(options)
        return Result(lib.ameq_aeq_fit(self, opts))

    def __repr__(self):
        return "<ameq.eq.Measurement %s>" % self.description


def _name(name):
    return None if name is None else str(name).encode()


def impulse(ir, fs, name=None, resample=True):
    """An impulse response of full scale +-1 at fs Hz as a Measurement.

    ir  1-D float64 samples.   fs  its rate, Hz: 48000 or 96000, or with resample (the default)
    any rate from 8000 to 768000 Hz, which the engine resamples to its fit rate (see help(ameq.eq)).
    name  how messages and the plot name it (default "measurement").
    Raises ValueError (ir, fs, or the engine's refusal).
    """
    ir = c.real("ir", ir, min_len=1)
    fs = c.i32("fs", fs)
    if fs <= 0:
        raise ValueError("fs: the sample rate must be positive, got %d" % fs)
    if not resample and fs not in _FIT_RATES:
        raise ValueError("fs: the engine fits at 48000 or 96000 Hz, the rates the library designs "
                         "bells for; a response at %d Hz needs resample=True (the default), which "
                         "resamples it and writes its bells for %d Hz" % (fs, fs))
    make = lib.ameq_aeq_measurement_impulse_resampled if resample else lib.ameq_aeq_measurement_impulse
    return Measurement(make(c.ptr(ir), ir.shape[0], fs, _name(name)))


def response(freq, level_db, phase_deg=None, name=None):
    """A frequency response as a Measurement: freq (Hz, strictly ascending, >= 0), level_db (dB,
    finite) and optionally phase_deg (degrees; None: minimum phase), 1-D arrays of one length.
    Raises ValueError (freq, level_db, phase_deg, or the engine's refusal)."""
    freq, level_db = c.real("freq", freq, min_len=1), c.real("level_db", level_db)
    arrays = dict(freq=freq, level_db=level_db)
    if phase_deg is not None:
        phase_deg = c.real("phase_deg", phase_deg)
        arrays["phase_deg"] = phase_deg
    n = c.same_length(**arrays)
    return Measurement(lib.ameq_aeq_measurement_response(
        c.ptr(freq), c.ptr(level_db), None if phase_deg is None else c.ptr(phase_deg), n, _name(name)))


def read_response(path_or_text, name=None, columns=None, channel=1):
    """A measurement read as the tool reads its input: response text as measurement programs export
    it (frequency, level and optionally phase per line), or the bytes of an audio file (WAV, FLAC,
    AIFF ...: an impulse response, channel `channel`, resampled as impulse() resamples).

    path_or_text  a path (os.PathLike, or a str of one line), text holding the rows (a str of
             several lines), or the bytes of a file.
    name     how messages and the plot name it (default: the file name, else "measurement").
    columns  the columns of frequency, level and phase, as the columns option takes them ("1,2,3"
             or (1, 2, 3)); default: the engine's.
    Raises ValueError (the engine's refusal, naming the line), OSError (a file that cannot be read).
    """
    data = path_or_text
    if isinstance(data, os.PathLike) or (isinstance(data, str) and "\n" not in data):
        path = os.fspath(data)
        with open(path, "rb") as f:
            data = f.read()
        name = path if name is None else name
    elif isinstance(data, str):
        data = data.encode("utf-8")
    elif not isinstance(data, (bytes, bytearray, memoryview)):
        raise ValueError("path_or_text: a path, a text or bytes is expected, got %r" % type(data).__name__)
    data = bytes(data)
    if lib.ameq_aeq_looks_like_audio(data, len(data)):
        return Measurement(lib.ameq_aeq_measurement_audio(data, len(data), c.i32("channel", channel),
                                                          _name(name)))
    opts = _Options({"columns": columns})
    return Measurement(lib.ameq_aeq_measurement_text(data, len(data), _name(name), opts))


def fit(freq, level_db, phase_deg=None, fs=None, name=None, **options):
    """Bells (and an FIR) for a frequency response: response(freq, level_db, phase_deg).fit(...).
    fs is the rate it is analysed at, 48000 or 96000 (None: the engine's default, 48000).
    Returns a Result."""
    return response(freq, level_db, phase_deg, name).fit(fs=fs, **options)


def fit_impulse(ir, fs, name=None, resample=True, **options):
    """Bells (and an FIR) for an impulse response at fs Hz: impulse(ir, fs, ...).fit(...).
    Returns a Result."""
    return impulse(ir, fs, name, resample).fit(**options)


def fit_average(measurements, weights=None, **options):
    """One correction for several positions (two or more Measurements): each analysed and levelled,
    the levels averaged in the average option's domain with the weights (one value >= 0 each, not
    all 0; None: equal), bells fitted to the average, each position judged through them. No FIR.
    Returns a Result (its figures include positions, its formats positions.csv)."""
    ms = list(measurements)
    for i, m in enumerate(ms):
        if not isinstance(m, Measurement):
            raise ValueError("measurements[%d]: a Measurement is expected (from impulse(), "
                             "response() or read_response())" % i)
    if len(ms) < 2:
        raise ValueError("measurements: an average needs two or more, got %d" % len(ms))
    handles = (ctypes.c_void_p * len(ms))(*[m._as_parameter_ for m in ms])
    w = None
    if weights is not None:
        w = c.real("weights", weights)
        if w.shape[0] != len(ms):
            raise ValueError("weights: %d values for %d measurements" % (w.shape[0], len(ms)))
    opts = _Options(options)
    return Result(lib.ameq_aeq_fit_average(handles, len(ms), None if w is None else c.ptr(w), opts))


class Result(_Owned):
    """What a fit made of a measurement.

    bells         [(fc, gain_db, q)]: the bells written, in order of frequency, in standard form
                  (unrounded; bells.txt rounds them) for the rate in input_rate
    grid_bells    [(freq_hz, gain_idx, q_idx)]: the same bells on the library's grid at fit_rate
    preamp_db     the preamp of bells.txt and the equaliser files (<= 0): bells and FIR together
    fit_rate      the rate the bells were fitted at (48000 or 96000)
    input_rate    the rate they apply at as written (the measurement's own; 0 for an average of
                  positions at different rates)
    freq, curves  the frequency of each bin (Hz) and a dict of float64 arrays per bin: measured,
                  smoothed, target, corrected, fir_corrected, bells_eq, total_eq, fir, weight
    fir, fir_rate, fir_lead  the FIR taps as fir.wav holds them, their rate and the tap of time
                  zero (an empty array without an FIR)
    figures       a dict of every figure the result has (rms_before, rms_after, band_lo, ...)
    stop_reason   why the bell search stopped, in words
    notes         the notes and warnings, each starting "note: " or "warning: "
    formats       the output formats this result has
    to_bytes(format), to_text(format), write(folder)  the outputs, as the tool writes them
    """

    def __init__(self, handle):
        super().__init__(handle, lib.ameq_aeq_result_free, "a fit")
        self.notes = [_text(lib.ameq_aeq_result_note(self, i))
                      for i in range(lib.ameq_aeq_result_note_count(self))]
        status = lib.ameq_aeq_result_status(self)
        if status != _OK:
            message = _pythonic(_text(lib.ameq_aeq_result_message(self)))
            raise (MemoryError if status == _RUN_ERROR else ValueError)(message)
        self.fit_rate = int(lib.ameq_aeq_result_fit_rate(self))
        self.input_rate = int(lib.ameq_aeq_result_input_rate(self))
        self.bells, self.grid_bells = self._bells()
        self.preamp_db = float(lib.ameq_aeq_result_preamp_db(self))
        self.curves = self._curves()
        self.freq = self.curves.pop("freq")
        taps = lib.ameq_aeq_result_fir_taps(self)
        self.fir = np.ctypeslib.as_array(lib.ameq_aeq_result_fir(self), (taps,)).copy() if taps > 0 \
            else np.zeros(0)
        self.fir_rate = int(lib.ameq_aeq_result_fir_rate(self))
        self.fir_lead = int(lib.ameq_aeq_result_fir_lead(self))
        self.figures = {}
        for name in _names(lib.ameq_aeq_result_figure_name):
            v = lib.ameq_aeq_result_figure(self, name.encode())
            if not math.isnan(v):
                self.figures[name] = float(v)
        self.stop_reason = _text(lib.ameq_aeq_result_stop_reason(self))
        self._formats = None

    @property
    def formats(self):
        """The output formats this result has: the files of its set as the tool writes them (fir.wav
        only with an FIR, with fir_RATE.wav for each equaliser rate it is written at; positions.csv
        only for an average), then summary.json and report.txt."""
        if self._formats is None:
            n = lib.ameq_aeq_result_file_count(self)
            files = tuple(_text(lib.ameq_aeq_result_file(self, i)) for i in range(n))
            self._formats = files + ("summary.json", "report.txt")
        return self._formats

    def _bells(self):
        fc, gain, q = ctypes.c_double(), ctypes.c_double(), ctypes.c_double()
        f, g, qi = ctypes.c_int32(), ctypes.c_int32(), ctypes.c_int32()
        standard, grid = [], []
        for i in range(lib.ameq_aeq_result_bell_count(self)):
            lib.ameq_aeq_result_bell(self, i, fc, gain, q)
            lib.ameq_aeq_result_bell_grid(self, i, f, g, qi)
            standard.append((fc.value, gain.value, q.value))
            grid.append((f.value, g.value, qi.value))
        return standard, grid

    def _curves(self):
        bins = lib.ameq_aeq_result_bins(self)
        curves = {}
        for name in _names(lib.ameq_aeq_result_curve_name):
            p = lib.ameq_aeq_result_curve(self, name.encode())
            if p:
                curves[name] = np.ctypeslib.as_array(p, (bins,)).copy()
        return curves

    def _write(self, fmt, files=()):
        names = (ctypes.c_char_p * max(len(files), 1))(*[os.fsencode(f) for f in files])
        size = ctypes.c_size_t()
        buf = lib.ameq_aeq_result_write(self, fmt.encode(), names if files else None, len(files),
                                        ctypes.byref(size))
        if not buf:
            return None
        try:
            return ctypes.string_at(buf, size.value)
        finally:
            lib.ameq_aeq_free(buf)

    def to_bytes(self, fmt, files=()):
        """The output fmt (one of formats: "bells.txt", "fir.wav", "summary.json" ...) as the tool
        writes it, as bytes. files: the paths a caller wrote, which summary.json and report.txt list.
        Raises ValueError for a format this result does not have."""
        data = self._write(str(fmt), [str(f) for f in files])
        if data is None:
            raise ValueError("fmt: %r is not one of this result's formats %s" % (fmt, self.formats))
        return data

    def to_text(self, fmt, files=()):
        """The output fmt as text (every format but fir.wav, which to_bytes gives)."""
        if fmt.endswith(".wav"):
            raise ValueError("fmt: %s is binary; to_bytes gives it" % fmt)
        return self.to_bytes(fmt, files).decode("utf-8")

    def write(self, folder, formats=None):
        """Writes the outputs into folder (made if missing): every file whole under a temporary
        name first, then each renamed into place (a failure while writing leaves the folder's
        files as they were).
        formats: the names to write (default: the tool's set, bells.txt, response.csv,
        response.svg, and fir.wav and positions.csv when the result has them; summary.json and
        report.txt then list the others). Returns the paths written."""
        if formats is None:
            formats = [f for f in ("bells.txt", "fir.wav", "response.csv", "response.svg",
                                   "positions.csv") if f in self.formats]
        formats = list(formats)
        os.makedirs(folder, exist_ok=True)
        plain = [f for f in formats if f not in ("summary.json", "report.txt")]
        paths = [os.path.join(folder, f) for f in plain]
        contents = [self.to_bytes(f) for f in plain]
        for f in formats:
            if f not in plain:
                paths.append(os.path.join(folder, f))
                contents.append(self.to_bytes(f, paths[:len(plain)]))
        temps = []
        try:
            for path, data in zip(paths, contents):
                temp = os.path.join(folder, ".%s.%d.tmp" % (os.path.basename(path), os.getpid()))
                temps.append(temp)
                with open(temp, "wb") as out:
                    out.write(data)
            for temp, path in zip(temps, paths):
                os.replace(temp, path)
        finally:
            for temp in temps:
                if os.path.exists(temp):
                    os.remove(temp)
        return paths

    def __repr__(self):
        return "<ameq.eq.Result %d bells at %d Hz, preamp %.1f dB>" % (
            len(self.bells), self.fit_rate, self.preamp_db)


def _names(named):
    """The names a C lister gives for 0, 1, ... until NULL."""
    found, i = [], 0
    while True:
        name = named(i)
        if name is None:
            return found
        found.append(_text(name))
        i += 1


def _options_help():
    lines = ["", "Options (the engine's; name, value, default):"]
    for key, o in options().items():
        lines.append("  %-10s %-8s default %s" % (key, o.form, o.default or "(none)"))
        lines.extend("      " + h for h in (o.help or "").split("\n"))
    return "\n".join(lines) + "\n"


__doc__ += _options_help()
