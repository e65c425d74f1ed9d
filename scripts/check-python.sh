#!/usr/bin/env bash
# The Python package: its tests against a built library, then its two installs, each imported with
# no environment variable set:
#  - `cmake --install` of the build into a fresh virtual environment as the prefix (the package
#    goes where the interpreter looks for that prefix and finds the libraries relative to itself);
#    and, for Debian's layout, the folder an install into /usr/local picks (from a configure-only
#    build for this interpreter, installed under DESTDIR) is one the interpreter searches;
#  - an offline `pip install --no-build-isolation` of a copy of the source tree into a fresh
#    virtual environment (the package builds and carries its own libraries).
# Runs under the distribution's Python 3, the one Debian's python3-* packages serve (PYTHON3 to
# choose another).
set -euo pipefail
build=${1:?usage: check-python.sh BUILD_DIR}
build=$(cd "$build" && pwd)
src=$(cd "$(dirname "$0")/.." && pwd)
python=${PYTHON3:-/usr/bin/python3}
lib=$(find "$build" -maxdepth 1 -name 'libameq.so.*' -type f | head -n 1)
engine=$(find "$build/engine" -maxdepth 1 -name 'libameq_autoeq.so.*' -type f | head -n 1)
tool=$build/tools/autoeq/ameq-autoeq
for f in "$lib" "$engine" "$tool"; do
  [ -n "$f" ] && [ -f "$f" ] || { echo "check-python.sh: $build lacks libameq, libameq_autoeq or ameq-autoeq" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset AMEQ_LIBRARY AMEQ_AUTOEQ_LIBRARY PYTHONPATH
clean=(env -u LD_LIBRARY_PATH -u PYTHONPATH -u AMEQ_LIBRARY -u AMEQ_AUTOEQ_LIBRARY)

echo "-- tests against $build (ameq.eq compared with $tool)"
AMEQ_LIBRARY="$lib" AMEQ_AUTOEQ_LIBRARY="$engine" AMEQ_AUTOEQ_TOOL="$tool" \
  "$python" -m pytest -q -p no:cacheprovider "$src/python/tests"

# Imports ameq and ameq.eq with the interpreter $1 from a neutral folder, checks that both
# libraries they loaded lie under $2 and fits the built-in example's way.
imports_from() {
  (cd "$work" && "${clean[@]}" "$1" -c "
import os, numpy as np, ameq, ameq.eq
for where in (ameq.LIBRARY_PATH, ameq.eq.lib._ameq_path):
    where = os.path.realpath(where)
    assert where.startswith(os.path.realpath('$2') + os.sep), where
    print('   ', where)
f = np.geomspace(20, 20000, 200)
r = ameq.eq.fit(f, ameq.peaking_level_db(1000, 6, 2, 48000, f), fir_taps=0)
main = max(r.bells, key=lambda b: abs(b[1]))  # the cut that answers the peak
assert abs(main[0] - 1000) < 50 and main[1] < 0, r.bells
print('   ', ameq.__file__, ameq.__version__, r)")
}

echo "-- cmake --install into a fresh virtual environment"
"$python" -m venv --system-site-packages "$work/cmake-venv"
cmake --install "$build" --prefix "$work/cmake-venv" >/dev/null
imports_from "$work/cmake-venv/bin/python" "$work/cmake-venv"
(cd "$work" && "${clean[@]}" AMEQ_TEST_INSTALLED=1 \
  "$work/cmake-venv/bin/python" -m pytest -q -p no:cacheprovider "$src/python/tests/test_codes.py")

echo "-- the folder cmake --install picks for /usr/local is one $python searches"
cmake -S "$src" -B "$work/site" -DPython3_EXECUTABLE="$python" -DCMAKE_INSTALL_PREFIX=/usr/local \
  -DAMEQ_TESTS=OFF -DAMEQ_TOOLS=OFF -DAMEQ_EXAMPLES=OFF >/dev/null
cmake --build "$work/site" --target ameq_python_codes >/dev/null
DESTDIR="$work/root" cmake --install "$work/site" --component python >/dev/null
pkg=$(dirname "$(find "$work/root" -path '*/ameq/_install.py')")
"${clean[@]}" "$python" -c "
import sys
folder = '${pkg#"$work/root"}'.rsplit('/ameq', 1)[0]
assert folder in sys.path, (folder, sys.path)
print('   ', folder)"

echo "-- pip install --no-build-isolation, offline, into a fresh virtual environment"
mkdir "$work/src"
tar -C "$src" --exclude=./.git --exclude=./build --exclude=./python/build --exclude='*.egg-info' \
  --exclude=__pycache__ -cf - . | tar -C "$work/src" -xf -
"$python" -m venv --system-site-packages "$work/pip-venv"
"$work/pip-venv/bin/python" -m pip install -q --no-build-isolation --no-index "$work/src/python" \
  >"$work/pip.log" 2>&1 || { cat "$work/pip.log" >&2; exit 1; }
imports_from "$work/pip-venv/bin/python" "$work/pip-venv"
echo "python: ok"
