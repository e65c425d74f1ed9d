"""Reads the named codes, the grid tables and the version out of the library's public headers.

Used at build and install time (``python3 ameq/_headers.py INCLUDE_DIRS OUT.py`` writes the module
``_codes.py``) and, when that module is missing, at import from the source tree. Nothing here types a
value of its own: every name and number comes from the headers (or, for a version header that is
still a CMake template, from the project's CMakeLists.txt).

Taken from the headers:
  - ``#define AMEQ_<NAME> <number or string>``;
  - enumerators ``AMEQ_<NAME> = <number>`` of any ``enum``;
  - ``static const <type> <name>[<size>] = { numbers };`` tables;
  - ``static inline double`` functions of plain double arithmetic (double locals, assignments, ``if (...)
    return ...;``, ``return ...;``, the conditional operator, table look-ups), turned into Python
    statements that perform the same IEEE double operations in the same order. A function with
    anything else (a division, which C may do in integers, a loop, a call) is left out.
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
_FUNCTION = re.compile(r"\bstatic\s+inline\s+(?:const\s+)?(double)\s+(ameq_[A-Za-z0-9_]+)"
                       r"\s*\(([^)]*)\)\s*\{", re.S)
# Parameters may be integers (converted exactly where they meet a double); locals and results are
# doubles, so that no C conversion (to float, or truncation to an integer) is left out in Python.
_PARAM_TYPES = r"(?:const\s+)?(?:double|int32_t|int)"
_CTYPES = r"(?:const\s+)?double"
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


def _matching(text, start, open_ch, close_ch):
    """Index of the bracket closing the one at text[start]."""
    depth = 0
    for i in range(start, len(text)):
        if text[i] == open_ch:
            depth += 1
        elif text[i] == close_ch:
            depth -= 1
            if depth == 0:
                return i
    raise ValueError("unbalanced")


def _top_level(text, ch):
    depth = 0
    for i, t in enumerate(text):
        if t in "([":
            depth += 1
        elif t in ")]":
            depth -= 1
        elif t == ch and depth == 0:
            return i
    return -1


def _expr(text, tables):
    """A C expression of the accepted kind as a Python expression (ValueError otherwise)."""
    text = text.strip()
    if re.search(r"[/%&|^~!]|\+\+|--|<<|>>", text.replace("!=", "")):
        raise ValueError("operator outside the accepted set")
    q = _top_level(text, "?")
    if q >= 0:
        colon = _top_level(text[q + 1:], ":")
        if colon < 0:
            raise ValueError("conditional without ':'")
        cond, a, b = text[:q], text[q + 1:q + 1 + colon], text[q + 2 + colon:]
        return "((%s) if (%s) else (%s))" % (_expr(a, tables), _expr(cond, tables), _expr(b, tables))
    out, i = [], 0
    while i < len(text):
        m = re.match(r"[A-Za-z_][A-Za-z0-9_]*", text[i:])
        if m:
            name = m.group(0)
            j = i + len(name)
            if name in tables and j < len(text) and text[j] == "[":
                k = _matching(text, j, "[", "]")
                out.append("_at(%s, %s)" % (name, _expr(text[j + 1:k], tables)))
                i = k + 1
                continue
            if j < len(text) and text[j:].lstrip().startswith("("):
                raise ValueError("function call")
            out.append(name)
            i = j
            continue
        m = re.match(r"(\d+\.?\d*(?:[eE][-+]?\d+)?|\.\d+(?:[eE][-+]?\d+)?)[fFlLuU]*", text[i:])
        if m:
            out.append(m.group(1))
            i += len(m.group(0))
            continue
        out.append(text[i])
        i += 1
    return "(%s)" % " ".join("".join(out).split())


def _function(params, body, tables):
    """Python statements for a static inline function body, or None if it is not of the accepted kind."""
    names = []
    for p in (x.strip() for x in params.split(",")):
        m = re.match(r"^%s\s+([A-Za-z_][A-Za-z0-9_]*)$" % _PARAM_TYPES, p)
        if not m:
            return None
        names.append(m.group(1))
    lines = []
    try:
        for stmt in (x.strip() for x in body.split(";")):
            if not stmt:
                continue
            if re.match(r"^(?:for|while|do|switch)\b", stmt):
                return None
            m = re.match(r"^%s\s+([A-Za-z_]\w*)$" % _CTYPES, stmt)
            if m:
                continue  # declaration without a value
            m = re.match(r"^%s\s+([A-Za-z_]\w*)\s*=(.*)$" % _CTYPES, stmt, re.S) or \
                re.match(r"^([A-Za-z_]\w*)\s*=(?!=)(.*)$", stmt, re.S)
            if m:
                lines.append("%s = %s" % (m.group(1), _expr(m.group(2), tables)))
                continue
            m = re.match(r"^if\s*\(", stmt)
            if m:
                k = _matching(stmt, stmt.index("("), "(", ")")
                rest = stmt[k + 1:].strip()
                r = re.match(r"^return\b(.*)$", rest, re.S)
                if not r:
                    return None
                lines.append("if %s:" % _expr(stmt[stmt.index("(") + 1:k], tables))
                lines.append("    return %s" % _expr(r.group(1), tables))
                continue
            m = re.match(r"^return\b(.*)$", stmt, re.S)
            if m:
                lines.append("return %s" % _expr(m.group(1), tables))
                continue
            return None
    except ValueError:
        return None
    return names, lines


def parse_text(text, defines, tables, functions=None):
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
    if functions is not None:
        for m in _FUNCTION.finditer(body):
            start = m.end() - 1
            try:
                fbody = body[start + 1:_matching(body, start, "{", "}")]
            except ValueError:
                continue
            made = _function(m.group(3), fbody, tables)
            if made:
                functions[m.group(2)] = made


def parse(include_dirs, cmakelists=None):
    """Codes, tables and functions of every ameq*.h header in include_dirs (one folder, or a list
    or an os.pathsep-separated string of them: the source headers and the generated ones).

    Returns (defines, tables, functions, sources): defines maps AMEQ_* names to numbers or strings,
    tables maps table names to (C type, values), functions maps function names to (parameter names,
    Python statements), sources lists the files read.
    """
    defines, tables, functions, sources = {}, {}, {}, []
    if isinstance(include_dirs, str):
        include_dirs = [d for d in include_dirs.split(os.pathsep) if d]
    for include_dir in include_dirs:
        if not os.path.isdir(include_dir):
            continue
        for fname in sorted(os.listdir(include_dir)):
            if re.match(r"^ameq.*\.h$", fname):
                path = os.path.join(include_dir, fname)
                with open(path, encoding="utf-8") as f:
                    parse_text(f.read(), defines, tables, functions)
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
    return defines, tables, functions, sources


def module_text(defines, tables, functions):
    """The text of the generated _codes.py."""
    lines = ['"""Generated from the public headers of libameq at build time; do not edit."""',
             "DEFINES = {"]
    lines += ["    %r: %r," % (k, defines[k]) for k in sorted(defines)]
    lines += ["}", "TABLES = {"]
    lines += ["    %r: (%r, %r)," % (k, tables[k][0], tables[k][1]) for k in sorted(tables)]
    lines += ["}", "FUNCTIONS = {"]
    lines += ["    %r: (%r, %r)," % (k, functions[k][0], functions[k][1]) for k in sorted(functions)]
    lines += ["}", ""]
    return "\n".join(lines)


def write_module(include_dirs, out_path, cmakelists=None):
    defines, tables, functions, _ = parse(include_dirs, cmakelists)
    if "AMEQ_VERSION_MAJOR" not in defines:
        raise SystemExit("ameq: no AMEQ_VERSION_MAJOR in the headers of %s" % (include_dirs,))
    text = module_text(defines, tables, functions)
    old = None
    if os.path.exists(out_path):
        with open(out_path, encoding="utf-8") as f:
            old = f.read()
    if old != text:  # keep the time stamp when nothing changed
        with open(out_path, "w", encoding="utf-8") as f:
            f.write(text)


if __name__ == "__main__":
    if len(sys.argv) not in (3, 4):
        raise SystemExit("usage: python3 _headers.py INCLUDE_DIR[%sINCLUDE_DIR...] OUT.py [CMakeLists.txt]" % os.pathsep)
    write_module(sys.argv[1], sys.argv[2], sys.argv[3] if len(sys.argv) == 4 else None)
