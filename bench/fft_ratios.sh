#!/usr/bin/env bash
# Runs the FFT benchmark and prints, per transform and size, the median time of each set of ameq's
# loops (scalar, sse2, avx2, as far as the processor runs them) and of FFTW, and each set's ratio
# to FFTW.
# usage: bench/fft_ratios.sh [BUILD_DIR] [extra benchmark arguments]
set -euo pipefail
build=${1:-build/bench}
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
    split("scalar sse2 avx2", paths, " ")
    printf "%-16s %10s", "transform/size", "fftw ns"
    for (p = 1; p <= 3; ++p) printf " %10s %6s", paths[p] " ns", "ratio"
    printf "\n"
    sorter = "sort -t/ -k1,1 -k2,2n"
    for (i = 1; i <= n; ++i) {
      k = order[i]
      if (!((k, "fftw") in t)) continue
      line = sprintf("%-16s %10.0f", k, t[k, "fftw"])
      for (p = 1; p <= 3; ++p)
        if ((k, paths[p]) in t)
          line = line sprintf(" %10.0f %6.2f", t[k, paths[p]], t[k, paths[p]] / t[k, "fftw"])
        else
          line = line sprintf(" %10s %6s", "-", "-")
      print line | sorter
    }
    close(sorter)
  }'
