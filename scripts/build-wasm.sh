#!/usr/bin/env bash
# Builds libameq and the engine's core as WebAssembly (preset wasm, through emscripten's emcmake)
# and puts the module into the JavaScript package (js/dist/), which the page in web/ loads.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --web
# Debian's emscripten runs its JavaScript optimiser with Node.js; a Node.js from elsewhere does not
# look in Debian's module folder by itself.
[ -d /usr/share/nodejs ] && export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"
# libsamplerate's source, of the version the native tool links, for the FIR at other rates
samplerate=$(scripts/samplerate-source.sh build/wasm-deps)
emcmake cmake --preset wasm -DAMEQ_SAMPLERATE_SOURCE="$samplerate" >/dev/null
cmake --build --preset wasm -j"${AMEQ_JOBS:-4}"
mkdir -p js/dist
cp build/wasm/js/ameq_autoeq.mjs build/wasm/js/ameq_autoeq.wasm js/dist/
cp "$samplerate/COPYING" js/dist/libsamplerate-COPYING  # its licence, for the module that carries it
echo "js/dist: $(wc -c < js/dist/ameq_autoeq.wasm) bytes of WebAssembly"
