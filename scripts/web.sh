#!/usr/bin/env bash
# Builds the WebAssembly engine and serves the page on this machine: open the address it prints
# (default port 8000; give another as the argument). Nothing leaves the machine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build-wasm.sh >/dev/null
exec node web/serve.js "${1:-8000}"
