"""Finding and loading libameq_autoeq, the auto-EQ engine, and the C signature of every function of
its interface (ameq_autoeq.h).

Looked for as libameq is (see _library): the path in AMEQ_AUTOEQ_LIBRARY; beside the installed
package (_install.py); inside the package folder (pip); the folder of the libameq that was loaded
and its engine/ subfolder (a build tree); the system loader. libameq is loaded first, so the engine
binds to that very library (the dynamic loader reuses a library already loaded under its soname).
"""
import ctypes
import os

from . import _library
from ._codes_load import DEFINES
from ._loaded import lib as _ameq

_d = ctypes.c_double
_i = ctypes.c_int32
_s = ctypes.c_char_p     # strings in (UTF-8 bytes) and static or owned strings out
_p = ctypes.c_void_p     # objects, arrays and owned buffers
_pd = ctypes.POINTER(ctypes.c_double)
_pi = ctypes.POINTER(ctypes.c_int32)
_psize = ctypes.POINTER(ctypes.c_size_t)

# name: (result type, argument types), in the order of the header.
SIGNATURES = {
    "ameq_aeq_free": (None, [_p]),
    "ameq_aeq_version": (_s, []),
    "ameq_aeq_option_count": (_i, []),
    "ameq_aeq_option_name": (_s, [_i]),
    "ameq_aeq_option_value_form": (_s, [_i]),
    "ameq_aeq_option_default": (_s, [_i]),
    "ameq_aeq_option_help": (_s, [_i]),
    "ameq_aeq_option_find": (_i, [_s]),
    "ameq_aeq_options_new": (_p, []),
    "ameq_aeq_options_copy": (_p, [_p]),
    "ameq_aeq_options_free": (None, [_p]),
    "ameq_aeq_options_set": (_i, [_p, _s, _s]),
    "ameq_aeq_options_set_number": (_i, [_p, _s, _d]),
    "ameq_aeq_options_set_band": (_i, [_p, _d, _d]),
    "ameq_aeq_options_get": (_p, [_p, _s]),
    "ameq_aeq_options_get_number": (_d, [_p, _s]),
    "ameq_aeq_options_given": (_i, [_p, _s]),
    "ameq_aeq_options_message": (_s, [_p]),
    "ameq_aeq_measurement_impulse": (_p, [_p, _i, _i, _s]),
    "ameq_aeq_measurement_response": (_p, [_p, _p, _p, _i, _s]),
    "ameq_aeq_measurement_text": (_p, [_p, ctypes.c_size_t, _s, _p]),
    "ameq_aeq_measurement_impulse_resampled": (_p, [_p, _i, _i, _s]),
    "ameq_aeq_measurement_audio": (_p, [_p, ctypes.c_size_t, _i, _s]),
    "ameq_aeq_looks_like_audio": (_i, [_p, ctypes.c_size_t]),
    "ameq_aeq_measurement_free": (None, [_p]),
    "ameq_aeq_measurement_status": (_i, [_p]),
    "ameq_aeq_measurement_message": (_s, [_p]),
    "ameq_aeq_measurement_description": (_s, [_p]),
    "ameq_aeq_measurement_rate": (_i, [_p]),
    "ameq_aeq_measurement_is_impulse": (_i, [_p]),
    "ameq_aeq_fit": (_p, [_p, _p]),
    "ameq_aeq_fit_average": (_p, [_p, _i, _p, _p]),
    "ameq_aeq_result_free": (None, [_p]),
    "ameq_aeq_result_status": (_i, [_p]),
    "ameq_aeq_result_message": (_s, [_p]),
    "ameq_aeq_result_fit_rate": (_i, [_p]),
    "ameq_aeq_result_input_rate": (_i, [_p]),
    "ameq_aeq_result_bell_count": (_i, [_p]),
    "ameq_aeq_result_bell": (_i, [_p, _i, _pd, _pd, _pd]),
    "ameq_aeq_result_bell_grid": (_i, [_p, _i, _pi, _pi, _pi]),
    "ameq_aeq_result_preamp_db": (_d, [_p]),
    "ameq_aeq_result_bins": (_i, [_p]),
    "ameq_aeq_result_curve": (_pd, [_p, _s]),
    "ameq_aeq_result_curve_name": (_s, [_i]),
    "ameq_aeq_result_fir_taps": (_i, [_p]),
    "ameq_aeq_result_fir": (_pd, [_p]),
    "ameq_aeq_result_fir_rate": (_i, [_p]),
    "ameq_aeq_result_fir_lead": (_i, [_p]),
    "ameq_aeq_result_figure": (_d, [_p, _s]),
    "ameq_aeq_result_figure_name": (_s, [_i]),
    "ameq_aeq_result_stop_reason": (_s, [_p]),
    "ameq_aeq_result_note_count": (_i, [_p]),
    "ameq_aeq_result_note": (_s, [_p, _i]),
    "ameq_aeq_result_write": (_p, [_p, _s, _p, _i, _psize]),
    "ameq_aeq_result_format_name": (_s, [_i]),
    "ameq_aeq_result_file_count": (_i, [_p]),
    "ameq_aeq_result_file": (_s, [_p, _i]),
    "ameq_aeq_grid_to_standard": (_i, [_i, _i, _i, _i, _pd, _pd, _pd]),
    "ameq_aeq_peaking_coefficients": (_i, [_d, _d, _d, _d, _p, _p]),
    "ameq_aeq_peaking_level_db": (_i, [_d, _d, _d, _d, _p, _p, _i]),
}

STEM = "ameq_autoeq"
ENV = "AMEQ_AUTOEQ_LIBRARY"


def _places(soversion):
    places = _library.candidates(STEM, soversion, ENV, "AUTOEQ_LIBRARY_FILE")
    beside = os.path.dirname(os.path.abspath(_ameq._ameq_path)) if os.sep in _ameq._ameq_path else None
    if beside:
        system = next(i for i, (how, _) in enumerate(places) if how.startswith("system loader"))
        for folder in (beside, os.path.join(beside, "engine")):
            places.insert(system, ("beside the libameq loaded",
                                   os.path.join(folder, "lib%s.so.%s" % (STEM, soversion))))
            system += 1
    return places


lib = _library.open_first("lib%s.so" % STEM, _places(DEFINES["AMEQ_VERSION_MAJOR"]), SIGNATURES, ENV)
