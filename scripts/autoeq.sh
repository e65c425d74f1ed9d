#!/usr/bin/env bash
# Builds the auto-EQ host program and runs it; without arguments on its built-in room
# measurement, writing ameq-out/. Arguments are passed to the program (see --help).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/install-deps.sh"
cmake --preset release -S "$root" >/dev/null
cmake --build "$root/build/release" --target ameq-autoeq
exec "$root/build/release/tools/autoeq/ameq-autoeq" "$@"
