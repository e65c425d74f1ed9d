"""Reads the named codes, the grid tables and the version out of the library's public headers.

Used at build and install time (``python3 -m ameq._headers INCLUDE_DIR OUT.py`` writes the module
``_codes.py``) and, when that module is missing, at import from the source tree. Nothing here types a
value of its own: every name and number comes from the headers (or, for a version header that is
still a CMake template, from the project's CMakeLists.txt).

Taken from the headers:
  - ``#define AMEQ_<NAME> <number or string>``;
  - enumerators ``AMEQ_<NAME> = <number>`` of any ``enum``;
  - ``static const <type> <name>[<size>] = { numbers };`` tables.
"""
import ast
import os
import re
import sys

_COMMENT = re.compile(r"/\*.*?\*/|//[^\n]*", re.S)
_DEFINE = re.compile(r"^[ \t]*#[ \t]*define[ \t]+(AMEQ_[A-Za-z0-9_]+)[ \t]+(.+?)[ \t]*$", re.M)
_ENUM = re.compile(r"\benum\b[^{;]*\{(.*?)\}", re.S)
_ENUMERATOR = re.compile(r"\b(AMEQ_[A-Za-z0-9_]+)\s*=\s*([^,]+)")
_TABLE = re.compile(r"\bstatic\s+const\s+([A-Za-z_][A-Za-z0-9_ ]*?)\s+([A-Za-z_][A-Za-z0-9_]*)\s*"
                    r"\[[^\]]*\]\s*=\s*\{([^}]*)\}\s*;", re.S)
_NUMBER = re.compile(r"^\(?\s*([-+]?(?:0[xX][0-9a-fA-F]+|\d+\.?\d*(?:[eE][-+]?\d+)?|\.\d+(?:[eE][-+]?\d+)?))"
                     r"[uUlLfF]*\s*\)?$")
_PROJECT_VERSION = re.compile(r"\bproject\s*\(\s*ameq\b[^)]*?\bVERSION\s+(\d+)\.(\d+)\.(\d+)", re.S)


def _number(text):
    """A C numeric literal (with optional parentheses and suffixes) as int or float, else None."""
    m = _NUMBER.match(text.strip())
    if not m:
        return None
    lit = m.group(1)
    if re.match(r"^[-+]?0[xX]", lit):
        return int(lit, 16)
    if re.match(r"^[-+]?\d+$", lit):
        return int(lit)
    return float(lit)


def _string(text):
    text = text.strip()
    if len(text) >= 2 and text[0] == '"' and text[-1] == '"':
        return ast.literal_eval(text)
    return None


def parse_text(text, defines, tables):
    """Adds the codes and tables of one header's text to the two dictionaries."""
    body = _COMMENT.sub(" ", text)
    for name, value in _DEFINE.findall(body):
        v = _number(value)
        if v is None:
            v = _string(value)
        if v is not None:
            defines[name] = v
    for block in _ENUM.findall(body):
        for name, value in _ENUMERATOR.findall(block):
            v = _number(value)
            if v is not None:
                defines[name] = v
    for ctype, name, values in _TABLE.findall(body):
        items = [s for s in (x.strip() for x in values.split(",")) if s]
        nums = [_number(s) for s in items]
        if nums and all(v is not None for v in nums):
            floating = "double" in ctype or "float" in ctype
            tables[name] = (ctype.strip(), [float(v) if floating else int(v) for v in nums])


def parse(include_dir, cmakelists=None):
    """Codes and tables of every ameq*.h header in include_dir (a template ameq*.h.in as well).

    Returns (defines, tables, sources): defines maps AMEQ_* names to numbers or strings, tables maps
    table names to (C type, values), sources lists the files read.
    """
    defines, tables, sources = {}, {}, []
    names = sorted(os.listdir(include_dir))
    for fname in names:
        if re.match(r"^ameq.*\.h$", fname):
            path = os.path.join(include_dir, fname)
            with open(path, encoding="utf-8") as f:
                parse_text(f.read(), defines, tables)
            sources.append(path)
    if "AMEQ_VERSION_MAJOR" not in defines and cmakelists and os.path.exists(cmakelists):
        with open(cmakelists, encoding="utf-8") as f:
            m = _PROJECT_VERSION.search(f.read())
        if m:
            major, minor, patch = (int(x) for x in m.groups())
            defines.update(AMEQ_VERSION_MAJOR=major, AMEQ_VERSION_MINOR=minor,
                           AMEQ_VERSION_PATCH=patch)
            sources.append(cmakelists)
    if "AMEQ_VERSION_MAJOR" in defines and "AMEQ_VERSION_STRING" not in defines:
        defines["AMEQ_VERSION_STRING"] = "%d.%d.%d" % (defines["AMEQ_VERSION_MAJOR"],
                                                       defines.get("AMEQ_VERSION_MINOR", 0),
                                                       defines.get("AMEQ_VERSION_PATCH", 0))
    return defines, tables, sources


def module_text(defines, tables):
    """The text of the generated _codes.py."""
    lines = ['"""Generated from the public headers of libameq at build time; do not edit."""',
             "DEFINES = {"]
    lines += ["    %r: %r," % (k, defines[k]) for k in sorted(defines)]
    lines += ["}", "TABLES = {"]
    lines += ["    %r: (%r, %r)," % (k, tables[k][0], tables[k][1]) for k in sorted(tables)]
    lines += ["}", ""]
    return "\n".join(lines)


def write_module(include_dir, out_path, cmakelists=None):
    defines, tables, _ = parse(include_dir, cmakelists)
    if "AMEQ_VERSION_MAJOR" not in defines:
        raise SystemExit("ameq: no AMEQ_VERSION_MAJOR in the headers of %s" % include_dir)
    text = module_text(defines, tables)
    old = None
    if os.path.exists(out_path):
        with open(out_path, encoding="utf-8") as f:
            old = f.read()
    if old != text:  # keep the time stamp when nothing changed
        with open(out_path, "w", encoding="utf-8") as f:
            f.write(text)


if __name__ == "__main__":
    if len(sys.argv) not in (3, 4):
        raise SystemExit("usage: python3 -m ameq._headers INCLUDE_DIR OUT.py [CMakeLists.txt]")
    write_module(sys.argv[1], sys.argv[2], sys.argv[3] if len(sys.argv) == 4 else None)
