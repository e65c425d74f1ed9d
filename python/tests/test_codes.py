import os
import re
import subprocess
import sys

import pytest

import ameq
from ameq import _codes_load, _headers

HEADER = """
/* comment with #define AMEQ_NOT_THIS 7 */
#define AMEQ_MODE_A 3   // trailing comment
#define AMEQ_RATE (48000)
#define AMEQ_NAME "x.y"
#define AMEQ_API __attribute__((visibility("default")))
enum ameq_flags { AMEQ_FLAG_ON = 1, AMEQ_FLAG_HEX = 0x10 };
static const double ameq_tab[3] = { 0.5, /* one */ 1, 2.25e1 };
static const int32_t ameq_ints[2] = {4, -5};
static inline double ameq_pick(int32_t i, double q) {
  const double v = ameq_tab[i];
  double t;
  if (q > 1) return v * q;
  t = q < 0 ? -q : q;
  return 1.5 - (t - 2) *
         v;
}
static inline double ameq_divides(double a) { return a / 3; }
static inline double ameq_twice(double a) { return 2 * a; }
static inline double ameq_truncates(double a) {
  int32_t k = a;
  return k;
}
static inline float ameq_rounds(double a) { return a; }
"""


def test_header_parser_reads_codes_tables_and_plain_functions():
    defines, tables, functions = {}, {}, {}
    _headers.parse_text(HEADER, defines, tables, functions)
    assert defines == {"AMEQ_MODE_A": 3, "AMEQ_RATE": 48000, "AMEQ_NAME": "x.y",
                       "AMEQ_FLAG_ON": 1, "AMEQ_FLAG_HEX": 16}
    assert tables == {"ameq_tab": ("double", [0.5, 1.0, 22.5]), "ameq_ints": ("int32_t", [4, -5])}
    # left out: a division (which may be an integer one in C), conversions to int32 or float
    assert set(functions) == {"ameq_pick", "ameq_twice"}
    scope = {"ameq_tab": (0.5, 1.0, 22.5), "_at": _codes_load._at}
    params, lines = functions["ameq_pick"]
    exec("def f(%s):\n%s" % (", ".join(params), "\n".join("    " + ln for ln in lines)), scope)
    f = scope["f"]
    assert f(2, 3.0) == 22.5 * 3.0
    assert f(1, -0.25) == 1.5 - (0.25 - 2) * 1.0
    with pytest.raises(IndexError):
        f(-1, 0.0)  # no counting from the end as Python would


def test_generated_module_round_trips():
    defines, tables, functions = {}, {}, {}
    _headers.parse_text(HEADER, defines, tables, functions)
    scope = {}
    exec(_headers.module_text(defines, tables, functions), scope)
    assert scope["DEFINES"] == defines and scope["TABLES"] == tables
    assert scope["FUNCTIONS"] == functions


def test_codes_of_the_public_header_are_published():
    modes = {ameq.FIR_CUT_LEAD_MS, ameq.FIR_CUT_ENERGY_MAX, ameq.FIR_CUT_ENERGY_SHORT,
             ameq.FIR_CUT_ENERGY, ameq.FIR_CUT_HALF, ameq.FIR_CUT_MIN_PHASE}
    assert len(modes) == 6 and all(isinstance(m, int) for m in modes)
    assert ameq.SMOOTHING_PARTS == ameq.SMOOTHING_COPY_PART + 1
    assert ameq.FFT_INVERSE and not ameq.FFT_FORWARD and ameq.FULL_BAND and not ameq.BAND_EDGES
    assert ameq.NO_BELL_SCORE < 0


def test_version_and_exports():
    assert re.match(r"^\d+\.\d+\.\d+", ameq.__version__)
    assert ameq.__version__.startswith("%d.%d.%d" % (ameq.VERSION_MAJOR, ameq.VERSION_MINOR,
                                                     ameq.VERSION_PATCH))
    assert len(ameq.EXPORTS) == 50
    for name in ameq.EXPORTS:
        fn = getattr(ameq, name)
        assert callable(fn) and fn.__doc__ and len(fn.__doc__) > 80, name


@pytest.mark.parametrize("library,reason", [
    ("/nonexistent/libameq.so.0", "no such file"),
    (__file__, "invalid ELF header"),  # not a shared library
    ("libm.so.6", "lacks cFFT"),      # a library without the exports
])
def test_import_error_names_what_was_tried(library, reason):
    code = "import ameq"
    env = dict(os.environ, AMEQ_LIBRARY=library, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env)
    assert done.returncode != 0
    assert "ImportError: ameq: cannot load libameq" in done.stderr
    assert "AMEQ_LIBRARY: %s (" % library in done.stderr and reason in done.stderr


def test_help_lists_every_function_and_the_engine_module():
    import pydoc
    text = pydoc.render_doc(ameq, renderer=pydoc.plaintext)
    functions = text[text.index("\nFUNCTIONS\n"):text.index("\nDATA\n")]
    for name in ameq.EXPORTS + ("smoothParallel", "grid_to_standard", "peaking_coeffs",
                                "peaking_level_db", "bellDesignRate", "effectiveBellQ"):
        assert "\n    %s(" % name in functions, name
    assert "ameq.eq" in text and "fit_impulse" in text  # the families name the engine's module
    assert set(ameq.__all__) <= set(dir(ameq))
