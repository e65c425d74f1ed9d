#!/usr/bin/env bash
# Builds the libFuzzer harnesses (the `fuzz` preset: clang with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each one for a bounded time, two at a time, starting from its
# committed seed corpus. Fails on any crash, sanitizer report, failed check, leak or timeout (an input
# that runs longer than 10 s).
#   AMEQ_FUZZ_SECONDS  time per harness (default 30)
#   AMEQ_FUZZ_JOBS     harnesses run at once (default 2)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${AMEQ_FUZZ_SECONDS:-30}
jobs=${AMEQ_FUZZ_JOBS:-2}
harnesses=(fft spectrum smoothing analysis autoeq plot util)

cmake --preset fuzz --fresh >/dev/null
cmake --build --preset fuzz

runs=build/fuzz/runs
rm -rf "$runs"
mkdir -p "$runs"

# One harness: new inputs go to a scratch corpus so that the committed seeds stay as they are;
# a crashing input is kept beside the log.
run() {
  local h=$1 dir=$runs/$1
  mkdir -p "$dir/corpus"
  if ASAN_OPTIONS=abort_on_error=1:detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "build/fuzz/fuzz/${h}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix="$dir/" "$dir/corpus" "fuzz/corpus/$h" >"$dir/log" 2>&1; then
    echo 0 >"$dir/status"
  else
    echo 1 >"$dir/status"
  fi
}

running=0
for h in "${harnesses[@]}"; do
  run "$h" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

failed=0
for h in "${harnesses[@]}"; do
  dir=$runs/$h
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$dir/log")
  if [ "$(cat "$dir/status")" = 0 ]; then
    printf '%-10s ok    %10s runs  %7s exec/s\n' "$h" "${execs:-?}" "${rate:-?}"
  else
    printf '%-10s FAILED (log: %s)\n' "$h" "$dir/log"
    grep -E -A12 'ERROR|FUZZ_CHECK|runtime error|timeout' "$dir/log" | head -40 || true
    failed=1
  fi
done
exit "$failed"
