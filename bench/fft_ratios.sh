#!/usr/bin/env bash
# Runs the FFT benchmark and prints, per transform and size, the time of ameq divided by FFTW's.
# usage: bench/fft_ratios.sh [BUILD_DIR] [extra benchmark arguments]
set -euo pipefail
build=${1:-build/release}
shift || true
"$build/bench/bench_fft" --benchmark_format=csv "$@" 2>/dev/null | awk -F, '
  /^"[a-zA-Z]+_(ameq|fftw)\// {
    gsub(/"/, "", $1)
    split($1, parts, "/"); split(parts[1], tl, "_")
    t[tl[1] "/" parts[2], tl[2]] = $4   # cpu_time, same unit for all rows
    if (!((tl[1] "/" parts[2]) in seen)) { seen[tl[1] "/" parts[2]] = 1; order[++n] = tl[1] "/" parts[2] }
  }
  END {
    printf "%-16s %14s %14s %8s\n", "transform/size", "ameq", "fftw", "ratio"
    for (i = 1; i <= n; ++i) {
      k = order[i]
      printf "%-16s %14.0f %14.0f %8.2f\n", k, t[k, "ameq"], t[k, "fftw"], t[k, "ameq"] / t[k, "fftw"]
    }
  }'
