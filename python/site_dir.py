"""Prints the folder, relative to an install prefix, where this interpreter looks for packages
installed under that prefix: used by cmake --install for the package ameq.

    python3 site_dir.py PREFIX

The interpreter's own search path decides: the first site-packages or dist-packages folder on
sys.path that lies in PREFIX's lib folders (Debian's python3 looks in /usr/local/lib/python3.X/dist-packages
for /usr/local, where sysconfig's prefix scheme would name site-packages). A prefix the
interpreter does not search gets sysconfig's purelib folder for it, which PYTHONPATH then names.
"""
import os
import sys
import sysconfig


def _in_libs_of(path, prefix):
    """True if path lies in the library folders of prefix itself (so /usr/local/lib/... is not
    taken for the prefix /usr)."""
    if os.path.commonpath([path, prefix]) != prefix or path == prefix:
        return False
    return os.path.relpath(path, prefix).split(os.sep)[0] in ("lib", "lib64", "Lib")


def site_dir(prefix):
    prefix = os.path.normpath(os.path.abspath(prefix))
    for entry in sys.path:
        if not entry:
            continue
        entry = os.path.normpath(os.path.abspath(entry))
        if os.path.basename(entry) in ("site-packages", "dist-packages") and _in_libs_of(entry, prefix):
            return os.path.relpath(entry, prefix)
    scheme = "posix_prefix" if os.name == "posix" else "nt"
    purelib = sysconfig.get_path("purelib", scheme, vars={"base": prefix, "platbase": prefix})
    return os.path.relpath(purelib, prefix)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: site_dir.py PREFIX")
    print(site_dir(sys.argv[1]).replace(os.sep, "/"))
