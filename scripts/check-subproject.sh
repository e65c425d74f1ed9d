#!/usr/bin/env bash
# Builds ameq with add_subdirectory inside an otherwise empty C project and runs a program there
# that includes ameq.h. The packages that only ameq's tests, tool, benchmarks and Python package need
# are hidden from CMake, so configuring fails if the subproject build reaches for any of them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake -S "$root/tests/subproject" -B "$work" -DAMEQ_SOURCE_DIR="$root" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON -DCMAKE_DISABLE_FIND_PACKAGE_Python3=ON \
    --no-warn-unused-cli >/dev/null
cmake --build "$work" --parallel "${AMEQ_JOBS:-2}" >/dev/null
"$work/version_check"
echo "add_subdirectory: ok"
