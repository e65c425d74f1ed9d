#!/usr/bin/env bash
# The source of the libsamplerate this machine's tool links (Debian's source package of the
# installed version, by apt-get source with a sources list of its own, nothing of the system's
# changed), unpacked into DIR, for the WebAssembly build to resample the FIR as the tool does.
# Does nothing when DIR already holds that version. Prints the folder of the sources.
set -euo pipefail
dir=${1:?usage: samplerate-source.sh DIR}
mkdir -p "$dir" && dir=$(cd "$dir" && pwd)
version=$(dpkg-query -W -f='${Version}' "libsamplerate0-dev:$(dpkg --print-architecture)" 2>/dev/null) ||
  { echo "samplerate-source.sh: libsamplerate0-dev is not installed (scripts/install-deps.sh --tool)" >&2; exit 1; }
upstream=${version%-*}
src=$dir/libsamplerate-$upstream
if [ ! -f "$src/src/src_sinc.c" ] || [ "$(cat "$dir/version" 2>/dev/null)" != "$version" ]; then
  mkdir -p "$dir/apt/lists/partial" "$dir/apt/parts"
  . /etc/os-release
  echo "deb-src http://deb.debian.org/debian $VERSION_CODENAME main" > "$dir/apt/sources.list"
  apt=(apt-get -qq -o Dir::Etc::SourceList="$dir/apt/sources.list" -o Dir::Etc::SourceParts="$dir/apt/parts"
       -o Dir::State::Lists="$dir/apt/lists" -o Dir::Cache="$dir/apt/cache")
  "${apt[@]}" update >&2
  rm -rf "$src"
  (cd "$dir" && "${apt[@]}" source --download-only "libsamplerate=$version" >&2 &&
   tar xzf "libsamplerate_$upstream.orig.tar.gz" && rm -f libsamplerate_*)
  echo "$version" > "$dir/version"
fi
echo "$src"
