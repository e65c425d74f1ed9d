"""Build step of the Python package: writes ameq/_codes.py from the library's public headers.

The headers are read from AMEQ_INCLUDE_DIR, or from include/ of the source tree this folder belongs
to; the version comes from them (or, while the version header is a CMake template, from the
project's CMakeLists.txt).
"""
import importlib.util
import os

from setuptools import setup
from setuptools.command.build_py import build_py

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)
INCLUDE = os.environ.get("AMEQ_INCLUDE_DIR", os.path.join(TOP, "include"))
CMAKELISTS = os.path.join(TOP, "CMakeLists.txt")


def _headers():
    # Loaded by path: importing the package itself would load the shared library.
    spec = importlib.util.spec_from_file_location("ameq_headers", os.path.join(HERE, "ameq", "_headers.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


class BuildPyWithCodes(build_py):
    def run(self):
        super().run()
        target = os.path.join(self.build_lib, "ameq", "_codes.py")
        _headers().write_module(INCLUDE, target, CMAKELISTS)


setup(version=_headers().parse(INCLUDE, CMAKELISTS)[0]["AMEQ_VERSION_STRING"],
      cmdclass={"build_py": BuildPyWithCodes})
