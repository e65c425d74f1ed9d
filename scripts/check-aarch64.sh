#!/usr/bin/env bash
# The same bits on 64-bit ARM: builds the aarch64 preset with Debian's cross compiler, runs the
# library's tests under qemu-user (every export, every set of loops: plain and NEON), and compares
# with the x86-64 release build (BUILD_DIR, default build/release):
#   - the compile flags: -ffp-contract=off in every compile command, no -mcpu, -march or unsafe
#     math, and no fused multiply-add instruction in the libraries or the tool;
#   - the digests of exactness_dump for every set of loops of both architectures (transforms at
#     every power-of-two size from 2 to 2^16, the smoothing over a table of widths, bands, rates and
#     sizes up to 2^17) and for every export, which must all be the same lines;
#   - ameq-autoeq on its built-in room, a text response and a 44.1 kHz impulse response (resampled):
#     every file it writes (bells.txt, response.csv, response.svg, fir.wav where an FIR is kept, the
#     equaliser files) byte for byte, and the report on standard output with its timings left out.
# The tool's own suite (tools/autoeq/tests) is built but not run here (ctest --preset aarch64 runs
# every test under emulation).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
native=${1:-build/release}
cross=build/aarch64
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"
scripts/install-deps.sh
[ -f "$native/build.ninja" ] || cmake --preset release >/dev/null
cmake --preset aarch64 --fresh >/dev/null
cmake --build --preset aarch64
cmake --build "$native" --target exactness_dump ameq-autoeq >/dev/null

echo "-- compile flags and instructions"
python3 - "$cross/compile_commands.json" <<'EOF'
import json, sys
bad = [e["file"] for e in json.load(open(sys.argv[1]))
       if "-ffp-contract=off" not in e["command"]
       or any(f in e["command"] for f in ("-mcpu", "-march", "-ffast-math", "-Ofast", "-funsafe-math"))]
if bad:
    sys.exit("compiled without -ffp-contract=off or with a flag that changes the arithmetic:\n  " + "\n  ".join(bad))
EOF
for binary in "$cross/libameq.so" "$cross/engine/libameq_autoeq.so" "$cross/tools/autoeq/ameq-autoeq"; do
  if aarch64-linux-gnu-objdump -d "$binary" | grep -Eq '\s(fmla|fmls|fmadd|fmsub|fnmadd|fnmsub)\s'; then
    echo "fused multiply-add instructions in $binary" >&2
    exit 1
  fi
done

echo "-- the tests of tests/ under emulation"
# The library's suite, every export and every set of loops. Left to the native suites: the checks
# against long-double and direct references (their inputs give the same bits on both machines, which
# the dumps below compare) and the engine's suite, whose pinned outputs the tool's runs below compare
# byte for byte; under emulation they took most of this step's time.
ctest --test-dir "$cross/tests" --output-on-failure --no-tests=error \
  -E '^(FftAgainstDft\.|MixingTime\.RatiosAndResultMatchDirectComputation)|^(Inputs|EngineApi)[/.]'

echo "-- exactness dumps"
emulate() { qemu-aarch64 "$@"; }
"$native/tests/exactness_dump" --set reference >"$work/want.txt"
"$native/tests/exactness_dump" --exports >"$work/want-exports.txt"
sets_x86=$("$native/tests/exactness_dump" --list)
sets_arm=$(emulate "$cross/tests/exactness_dump" --list)
grep -qx neon <<<"$sets_arm" || { echo "the aarch64 build has no NEON loops" >&2; exit 1; }
pids=()
for s in $sets_x86; do "$native/tests/exactness_dump" --set "$s" >"$work/x86-$s.txt" & pids+=($!); done
for s in $sets_arm; do emulate "$cross/tests/exactness_dump" --set "$s" >"$work/arm-$s.txt" & pids+=($!); done
emulate "$cross/tests/exactness_dump" --exports >"$work/arm-exports.txt" & pids+=($!)
for p in "${pids[@]}"; do wait "$p"; done
failed=0
same() {  # same WANT GOT LABEL
  if cmp -s "$1" "$2"; then
    echo "same bits: $3"
  else
    echo "DIFFERENT: $3" >&2
    diff "$1" "$2" | head -n 20 >&2
    failed=1
  fi
}
for s in $sets_x86; do same "$work/want.txt" "$work/x86-$s.txt" "x86-64 $s loops ($(wc -l <"$work/want.txt") cases)"; done
for s in $sets_arm; do same "$work/want.txt" "$work/arm-$s.txt" "aarch64 $s loops"; done
same "$work/want-exports.txt" "$work/arm-exports.txt" "every export, aarch64 against x86-64 ($(wc -l <"$work/want-exports.txt") cases)"

echo "-- ameq-autoeq"
inputs=("room:" "text:$root/tools/autoeq/tests/fixtures/formats/plain.txt" "wav:$root/tests/exactness/room44100.wav")
run_tool() {  # run_tool ARCH NAME INPUT PROGRAM...
  local dir="$work/$1" name=$2 input=$3
  shift 3
  mkdir -p "$dir"
  (cd "$dir" && "$@" --out "$name" ${input:+"$input"} >"$name.out" 2>"$name.err") ||
    { echo "ameq-autoeq failed on $name ($dir)" >&2; cat "$dir/$name.err" >&2; return 1; }
  grep -v -e 'fitting time' -e '^greedy loop' "$dir/$name.out" >"$dir/$name.report"
  # The PipeWire drop-in names the FIR files by their absolute paths, which hold the run's folder.
  if [ -f "$dir/$name/pipewire-ameq.conf" ]; then sed -i "s#$dir/#RUN/#g" "$dir/$name/pipewire-ameq.conf"; fi
}
pids=()
for entry in "${inputs[@]}"; do
  name=${entry%%:*} input=${entry#*:}
  run_tool x86 "$name" "$input" "$root/$native/tools/autoeq/ameq-autoeq" & pids+=($!)
  run_tool arm "$name" "$input" qemu-aarch64 "$root/$cross/tools/autoeq/ameq-autoeq" & pids+=($!)
done
for p in "${pids[@]}"; do wait "$p"; done
for entry in "${inputs[@]}"; do
  name=${entry%%:*}
  ls "$work/x86/$name" >"$work/x86/$name.files"
  ls "$work/arm/$name" >"$work/arm/$name.files"
  same "$work/x86/$name.files" "$work/arm/$name.files" "ameq-autoeq $name: the files written ($(tr '\n' ' ' <"$work/x86/$name.files"))"
  for file in $(cat "$work/x86/$name.files"); do
    same "$work/x86/$name/$file" "$work/arm/$name/$file" "ameq-autoeq $name: $file"
  done
  same "$work/x86/$name.report" "$work/arm/$name.report" "ameq-autoeq $name: the report"
done
exit "$failed"
