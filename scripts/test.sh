#!/usr/bin/env bash
# Runs every check: the test suite in the release build and under the sanitizers, then installs the
# library into a scratch prefix and builds and runs small C and C++ programs against it, then runs
# the libFuzzer harnesses for a bounded time. The Python package is tested against the release build
# and installed both ways (cmake --install, pip) in between.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

for preset in release asan tsan; do
  echo "== $preset"
  cmake --workflow --preset "$preset" --fresh
done

echo "== install and link"
scripts/check-install.sh build/release

echo "== python"
scripts/check-python.sh build/release

echo "== fuzz"
scripts/fuzz.sh
