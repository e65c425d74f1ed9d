#!/usr/bin/env bash
# Installs a built tree into a scratch prefix and compiles, links and runs a C99 and a C++ program
# against the installed header and library, through pkg-config and through find_package(ameq); and,
# when the engine was built, a C99 program against libameq_autoeq the same two ways.
set -euo pipefail
build=${1:?usage: check-install.sh BUILD_DIR}
src=$(cd "$(dirname "$0")/.." && pwd)/tests/install
prefix=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$prefix" "$work"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(dirname "$(find "$prefix" -name ameq.pc)")/..
export PKG_CONFIG_PATH="$libdir/pkgconfig"
export LD_LIBRARY_PATH="$libdir"

cc -std=c99 -Wall -Wextra -pedantic -Werror "$src/link_check.c" -o "$work/check_c" $(pkg-config --cflags --libs ameq) -lm
"$work/check_c"
c++ -std=c++17 -Wall -Wextra -pedantic -Werror "$src/link_check.cpp" -o "$work/check_cpp" $(pkg-config --cflags --libs ameq)
"$work/check_cpp"

# The engine: its header and library, exactly the ameq_aeq_ functions exported.
engine=no
if [ -f "$libdir/pkgconfig/ameq_autoeq.pc" ]; then
  engine=yes
  cc -std=c99 -Wall -Wextra -pedantic -Werror "$src/engine_check.c" -o "$work/engine_c" \
    $(pkg-config --cflags --libs ameq_autoeq) -lm
  "$work/engine_c"
  lib=$(find "$libdir" -name 'libameq_autoeq.so.*.*' | head -n 1)
  if nm -D --defined-only "$lib" | awk '{print $3}' | grep -v '^ameq_aeq_' | grep -q .; then
    echo "libameq_autoeq exports more than the ameq_aeq_ functions:" >&2
    nm -D --defined-only "$lib" | awk '{print $3}' | grep -v '^ameq_aeq_' >&2
    exit 1
  fi
fi

cmake -S "$src" -B "$work/consumer" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/consumer" >/dev/null
"$work/consumer/consumer"
if [ "$engine" = yes ]; then "$work/consumer/engine_consumer"; fi
echo "install and link: ok"
