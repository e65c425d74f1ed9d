#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running ameq need and that this machine
# lacks. Installs nothing when everything is present.
#   install-deps.sh          everything: the library, the tool, tests, benchmarks, fuzzing, the
#                            cross build for 64-bit ARM and its emulator
#   install-deps.sh --tool   only what building and running ameq-autoeq needs
#   install-deps.sh --web    only what the WebAssembly build and the page's tests need
set -euo pipefail

toolchain=(cmake ninja-build g++ pkg-config)
tool=(libsndfile1-dev libsamplerate0-dev)    # the auto-EQ tool: audio files, resampling
web=(emscripten chromium)                    # the WebAssembly build, the page's test
packages=(
  "${toolchain[@]}"
  "${tool[@]}"
  libgtest-dev                       # tests
  libxml2-utils                      # the tool's tests (SVG check)
  pipewire pipewire-bin              # the tool's tests (its PipeWire drop-in loaded by PipeWire)
  libbenchmark-dev                   # benchmarks
  libfftw3-dev                       # FFT benchmark peer
  clang libclang-rt-14-dev           # fuzzing (libFuzzer and the sanitizer runtimes)
  python3 python3-numpy python3-pytest python3-setuptools python3-pip python3-venv  # Python package
  python3-scipy python3-matplotlib   # its tests' references and the Python example
  g++-aarch64-linux-gnu qemu-user    # the cross build for 64-bit ARM, its programs run emulated
  libsndfile1-dev:arm64 libsamplerate0-dev:arm64 libgtest-dev:arm64  # its libraries (multiarch)
  "${web[@]}"
)
if [ "${1:-}" = "--tool" ]; then
  packages=("${toolchain[@]}" "${tool[@]}")
elif [ "${1:-}" = "--web" ]; then
  packages=(cmake ninja-build libsamplerate0-dev "${web[@]}")  # the FIR resampler's source version
elif [ $# -gt 0 ]; then
  echo "usage: install-deps.sh [--tool | --web]" >&2
  exit 2
fi

# A name without an architecture means this machine's own (or none, for a package of every
# architecture): with a multiarch install, the same name can be there for several.
native="$(dpkg --print-architecture)"
installed() {
  local status
  status="$(dpkg-query -W -f='${Status}' "$1:$native" 2>/dev/null)" || status="$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)"
  [ "$status" = "install ok installed" ]
}
missing=()
# Node.js and npm for the JavaScript package, unless some installation of them is on the PATH
if [[ " ${packages[*]} " == *" emscripten "* ]] && ! command -v npm >/dev/null; then
  missing+=(nodejs npm)
fi
for p in "${packages[@]}"; do
  case "$p" in
    *:*) [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" = "install ok installed" ] || missing+=("$p") ;;
    *) installed "$p" || missing+=("$p") ;;
  esac
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
# Packages of another architecture (name:arch) come from a multiarch install of that architecture.
for p in "${missing[@]}"; do
  arch="${p#*:}"
  if [ "$arch" != "$p" ] && ! { echo "$native"; dpkg --print-foreign-architectures; } | grep -qx "$arch"; then
    $sudo dpkg --add-architecture "$arch"
  fi
done
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
