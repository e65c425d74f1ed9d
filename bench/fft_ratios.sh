#!/usr/bin/env bash
# Runs the FFT benchmark and prints, per transform and size, the median time of ameq divided by
# FFTW's median time.
# usage: bench/fft_ratios.sh [BUILD_DIR] [extra benchmark arguments]
set -euo pipefail
build=${1:-build/release}
shift || true
"$build/bench/bench_fft" --benchmark_format=csv --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true \
    --benchmark_enable_random_interleaving=true "$@" 2>/dev/null | awk -F, '
  /_median"/ {
    gsub(/"/, "", $1)
    sub(/_median$/, "", $1)
    split($1, parts, "/"); split(parts[1], tl, "_")
    key = tl[1] "/" parts[2]
    t[key, tl[2]] = $4   # cpu_time, in the same unit for every row
    if (!(key in seen)) { seen[key] = 1; order[++n] = key }
  }
  END {
    printf "%-16s %14s %14s %8s\n", "transform/size", "ameq ns", "fftw ns", "ratio"
    sorter = "sort -t/ -k1,1 -k2,2n"
    for (i = 1; i <= n; ++i) {
      k = order[i]
      if ((k, "ameq") in t && (k, "fftw") in t)
        printf "%-16s %14.0f %14.0f %8.2f\n", k, t[k, "ameq"], t[k, "fftw"], t[k, "ameq"] / t[k, "fftw"] | sorter
    }
    close(sorter)
  }'
