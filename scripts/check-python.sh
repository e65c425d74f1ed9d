#!/usr/bin/env bash
# The Python package: its tests against a built library, then `import ameq` after `cmake --install`
# into a scratch prefix (the package finding the library relative to itself, nothing else set) and
# after an offline `pip install --no-build-isolation` of python/ into a scratch virtual environment.
# Runs under the distribution's Python 3, the one Debian's python3-* packages serve (PYTHON3 to
# choose another).
set -euo pipefail
build=${1:?usage: check-python.sh BUILD_DIR}
build=$(cd "$build" && pwd)
src=$(cd "$(dirname "$0")/.." && pwd)
python=${PYTHON3:-/usr/bin/python3}
lib=$(find "$build" -maxdepth 1 -name 'libameq.so.*' -type f | head -n 1)
[ -n "$lib" ] || { echo "check-python.sh: no libameq.so.* in $build" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset AMEQ_LIBRARY

echo "-- tests against $build"
AMEQ_LIBRARY="$lib" "$python" -m pytest -q -p no:cacheprovider "$src/python/tests"

echo "-- cmake --install into a fresh prefix"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
pkg=$(dirname "$(find "$work/prefix" -path '*/ameq/_install.py')")
(cd "$work" && env -u LD_LIBRARY_PATH PYTHONPATH="$(dirname "$pkg")" "$python" -c "
import ameq, os
assert os.path.realpath(ameq.LIBRARY_PATH).startswith(os.path.realpath('$work/prefix')), ameq.LIBRARY_PATH
print('installed package', ameq.__version__, 'uses', os.path.relpath(ameq.LIBRARY_PATH, '$work/prefix'))")
(cd "$work" && PYTHONPATH="$(dirname "$pkg")" AMEQ_TEST_INSTALLED=1 \
  "$python" -m pytest -q -p no:cacheprovider "$src/python/tests/test_codes.py")

echo "-- pip install --no-build-isolation, offline, into a virtual environment"
mkdir "$work/src"
cp -r "$src/python" "$src/include" "$src/CMakeLists.txt" "$work/src/"
rm -rf "$work/src/python/build" "$work/src/python"/*.egg-info
"$python" -m venv --system-site-packages "$work/venv"
"$work/venv/bin/python" -m pip install -q --no-build-isolation --no-index "$work/src/python"
(cd "$work" && AMEQ_LIBRARY="$lib" "$work/venv/bin/python" -c "
import ameq; print('pip-installed package', ameq.__version__, 'uses', ameq.LIBRARY_PATH)")
(cd "$work" && LD_LIBRARY_PATH="$(dirname "$lib")" "$work/venv/bin/python" -c "
import ameq; print('pip-installed package through the system loader:', ameq.LIBRARY_PATH)")
echo "python: ok"
