"""Build step of the Python package: builds the libraries with CMake from the source tree this
folder belongs to and puts them inside the package, and writes ameq/_codes.py from the public
headers, so that the installed package imports with nothing set.

CMake (3.25 or later), a C++17 compiler, libsndfile and libsamplerate (the engine's I/O layer)
are needed; nothing is downloaded (an offline `pip install --no-build-isolation ./python` works).
The build uses the project's own install rules with the tests, the examples, the benchmarks and
the fuzzers off (the engine comes with the tool, whose few files are built too), and gives the
libraries the run path $ORIGIN, so that one finds the other beside it. The headers are read from
AMEQ_INCLUDE_DIR, or from include/ of the source tree; the version comes from them (or, while the
version header is a CMake template, from the project's CMakeLists.txt). CMAKE names the cmake
program (default: cmake on PATH).
"""
import glob
import importlib.util
import os
import re
import shutil
import subprocess

from setuptools import Distribution, setup
from setuptools.command.build_py import build_py

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)
INCLUDE = os.environ.get("AMEQ_INCLUDE_DIR", os.path.join(TOP, "include"))
CMAKELISTS = os.path.join(TOP, "CMakeLists.txt")
# The project's parts that the libraries need neither to configure nor to build. The engine is
# built with the tool (AMEQ_TOOLS), whose own few files come along.
OPTIONS_OFF = ("AMEQ_TESTS", "AMEQ_EXAMPLES", "AMEQ_BENCH", "AMEQ_FUZZ", "AMEQ_PYTHON")
OPTIONS_ON = ("AMEQ_TOOLS",)
SONAME = re.compile(r"^lib(ameq\w*)\.so\.\d+$")  # libameq.so.0: the name the loader asks for


def _headers():
    # Loaded by path: importing the package itself would load the shared library.
    spec = importlib.util.spec_from_file_location("ameq_headers", os.path.join(HERE, "ameq", "_headers.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def _run(args):
    print(" ".join(args), flush=True)
    subprocess.run(args, check=True)


def build_libraries(work):
    """Configures, builds and installs the libraries into work/stage; returns their files there by
    soname."""
    if not os.path.isfile(CMAKELISTS):
        raise SystemExit("ameq: building the package needs the project's source tree around python/ "
                         "(no %s)" % CMAKELISTS)
    cmake = os.environ.get("CMAKE", "cmake")
    build, stage = os.path.join(work, "cmake"), os.path.join(work, "stage")
    configure = [cmake, "-S", TOP, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                 "-DCMAKE_INSTALL_RPATH=$ORIGIN", "-DCMAKE_INSTALL_LIBDIR=lib"]
    configure += ["-D%s=OFF" % o for o in OPTIONS_OFF] + ["-D%s=ON" % o for o in OPTIONS_ON]
    if not os.path.exists(os.path.join(build, "CMakeCache.txt")) and shutil.which("ninja"):
        configure += ["-G", "Ninja"]
    _run(configure)
    _run([cmake, "--build", build, "--parallel", str(min(os.cpu_count() or 1, 4))])
    shutil.rmtree(stage, ignore_errors=True)
    _run([cmake, "--install", build, "--prefix", stage])
    found = {}
    for path in glob.glob(os.path.join(stage, "lib", "libameq*.so.*")):
        if SONAME.match(os.path.basename(path)):
            found[os.path.basename(path)] = path
    for stem in ("ameq", "ameq_autoeq"):
        if not any(name.startswith("lib%s.so." % stem) for name in found):
            raise SystemExit("ameq: the CMake build installed no lib%s.so.<major> into %s" % (stem, stage))
    return found


class BuildPyWithLibraries(build_py):
    def run(self):
        super().run()
        package = os.path.join(self.build_lib, "ameq")
        _headers().write_module(INCLUDE, os.path.join(package, "_codes.py"), CMAKELISTS)
        work = os.path.abspath(os.path.join(self.get_finalized_command("build").build_temp, "ameq"))
        for name, path in build_libraries(work).items():
            shutil.copyfile(path, os.path.join(package, name))  # the file itself, not a link
            os.chmod(os.path.join(package, name), 0o755)


class BinaryDistribution(Distribution):
    """The package carries compiled libraries: its wheel is for this platform only."""

    def has_ext_modules(self):
        return True


setup(version=_headers().parse(INCLUDE, CMAKELISTS)[0]["AMEQ_VERSION_STRING"],
      cmdclass={"build_py": BuildPyWithLibraries}, distclass=BinaryDistribution, zip_safe=False)
