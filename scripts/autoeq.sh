#!/usr/bin/env bash
# Builds ameq-autoeq (the library and the tool only, preset "tool") and runs it; without arguments
# on its built-in room measurement, writing ameq-out/ here. Arguments go to the tool (see --help).
# Debian packages are installed only when the build does not find what it needs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
log=$(mktemp)
trap 'rm -f "$log"' EXIT

configure() { (cd "$root" && cmake --preset tool) >"$log" 2>&1; }
if ! configure; then
  if command -v apt-get >/dev/null 2>&1 && command -v dpkg-query >/dev/null 2>&1; then
    "$root/scripts/install-deps.sh" --tool >&2
    configure || { cat "$log" >&2; exit 1; }
  else
    cat "$log" >&2
    echo "autoeq.sh: the build lacks something (above) and this machine has no apt-get;" \
         "it needs CMake, Ninja, a C++17 compiler, pkg-config, libsndfile and libsamplerate" >&2
    exit 1
  fi
fi
cmake --build "$root/build/tool" --target ameq-autoeq >&2
exec "$root/build/tool/tools/autoeq/ameq-autoeq" "$@"
