#!/usr/bin/env bash
# Runs every check: the test suite in the release build and under the sanitizers, a build of the
# benchmarks (compiled, not timed), an install into a scratch prefix with small C and C++ programs
# built and run against it, a build of ameq as a subproject of an empty C project, the cross build
# for 64-bit ARM with its tests under emulation and its results compared bit for bit with the
# release build's (check-aarch64.sh, 6 to 14 minutes on two cores), the Python package's tests
# against the release build and its two installs (cmake --install, pip), the WebAssembly build
# with the JavaScript package's and the page's tests (Chromium), then the
# libFuzzer harnesses for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

# The suites run their tests side by side, one per core.
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"

for preset in release asan tsan; do
  echo "== $preset"
  cmake --workflow --preset "$preset" --fresh
done

echo "== benchmarks (build only)"
cmake --workflow --preset bench --fresh

echo "== install and link"
scripts/check-install.sh build/release

echo "== add_subdirectory"
scripts/check-subproject.sh

echo "== aarch64 (cross build, run under qemu-user, compared with x86-64)"
scripts/check-aarch64.sh build/release

echo "== python"
scripts/check-python.sh build/release

echo "== web"
scripts/check-web.sh build/release

echo "== fuzz"
scripts/fuzz.sh
