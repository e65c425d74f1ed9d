"""The codes and tables of the public headers: from the module generated at build or install time,
or, in a source tree, parsed from the headers beside the package."""
import os

import numpy as np


def _raw():
    try:
        from . import _codes
        return _codes.DEFINES, _codes.TABLES, _codes.FUNCTIONS, "generated module"
    except ImportError:
        pass
    from . import _headers
    here = os.path.dirname(os.path.abspath(__file__))
    top = os.path.normpath(os.path.join(here, "..", ".."))
    include = os.path.join(top, "include")
    if not os.path.isfile(os.path.join(include, "ameq.h")):
        raise ImportError("ameq: neither the generated module ameq/_codes.py nor the headers of a "
                          "source tree (%s) are there" % include)
    defines, tables, functions, _ = _headers.parse(include, os.path.join(top, "CMakeLists.txt"))
    return defines, tables, functions, include


DEFINES, _TABLES, _FUNCTIONS, SOURCE = _raw()


def table(name):
    """A read-only numpy array of the header table name (float64 or int32)."""
    ctype, values = _TABLES[name]
    dtype = np.float64 if ("double" in ctype or "float" in ctype) else np.int32
    arr = np.array(values, dtype=dtype)
    arr.flags.writeable = False
    return arr


TABLE_NAMES = sorted(_TABLES)


def _at(values, i):
    """values[i] with C's meaning of an index: no counting from the end."""
    if not 0 <= i < len(values):
        raise IndexError("index %r outside 0 .. %d" % (i, len(values) - 1))
    return values[i]


def functions():
    """The header's static inline functions as Python functions, by their C names."""
    scope = {"_at": _at}
    scope.update({name: tuple(values) for name, (_, values) in _TABLES.items()})
    made = {}
    for name, (params, lines) in _FUNCTIONS.items():
        src = "def %s(%s):\n%s\n" % (name, ", ".join(params), "\n".join("    " + ln for ln in lines))
        exec(compile(src, "<ameq header: %s>" % name, "exec"), scope)
        made[name] = scope[name]
    return made
