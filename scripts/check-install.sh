#!/usr/bin/env bash
# Installs a built tree into a scratch prefix and compiles, links and runs a C99 and a C++ program
# against the installed header and library, through pkg-config and through find_package(ameq).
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

cmake -S "$src" -B "$work/consumer" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/consumer" >/dev/null
"$work/consumer/consumer"
echo "install and link: ok"
