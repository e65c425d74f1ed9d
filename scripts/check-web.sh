#!/usr/bin/env bash
# The browser build: the WebAssembly module (scripts/build-wasm.sh), the JavaScript package's tests
# beside the native tool of BUILD_DIR, an offline install of the package's `npm pack` tarball into
# an empty project, and the page's test in Chromium (playwright-core from web/package-lock.json;
# the browser is Debian's). The page's screenshot goes to build/web/screenshot.png.
set -euo pipefail
build=${1:?usage: check-web.sh BUILD_DIR}
build=$(cd "$build" && pwd)
src=$(cd "$(dirname "$0")/.." && pwd)
export AMEQ_AUTOEQ=$build/tools/autoeq/ameq-autoeq
[ -x "$AMEQ_AUTOEQ" ] || { echo "check-web.sh: no tool at $AMEQ_AUTOEQ" >&2; exit 1; }

"$src/scripts/build-wasm.sh"

echo "-- the package's tests"
(cd "$src/js" && node --test test/*.test.js)

echo "-- npm pack, installed offline"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
(cd "$src/js" && npm pack --silent --pack-destination "$scratch" >/dev/null)
mkdir "$scratch/app"
(cd "$scratch/app" && npm init -y >/dev/null && npm install --offline --no-audit --no-fund "$scratch"/ameq-autoeq-*.tgz >/dev/null)
(cd "$scratch/app" && node --input-type=module -e "
  import { loadAutoeq } from 'ameq-autoeq';
  const aeq = await loadAutoeq();
  const r = aeq.fit({ text: '20 0\n100 6\n1000 -3\n20000 0\n', name: 'four.txt' }, { bells: 2, 'fir-taps': 0 });
  if (!r.outputs['bells.txt'].includes('Filter 1: ON PK')) throw new Error('no bells from the installed package');
  console.log('installed package: ' + r.bells.length + ' bells');")

echo "-- the page in Chromium"
(cd "$src/web" && npm ci --no-audit --no-fund --prefer-offline >/dev/null && node --test test/*.test.js)
echo "screenshot: build/web/screenshot.png"
