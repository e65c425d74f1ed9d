#!/usr/bin/env bash
# Runs the FFT benchmark and prints, per transform and size, the median time of each set of ameq's
# loops (scalar, sse2, avx2, as far as the processor runs them) and of FFTW, and each set's ratio
# to FFTW, and each one's ratio to the add-rate floor: the transform's double adds (n(3 log2 n - 1)
# for the complex transform of n points, that of n/2 points plus 8 per bin of the split or merge
# step for the real ones) at the rate of independent 256-bit adds measured beside each size; then,
# at 2^18 and 2^20, each set's memory traffic (whole-buffer transfers, read plus
# written, and the bytes per second they make) beside the copy bandwidth measured on a buffer of
# the same size.
# usage: bench/fft_ratios.sh [BUILD_DIR] [extra benchmark arguments]
set -euo pipefail
build=${1:-build/bench}
shift || true
"$build/bench/bench_fft" --benchmark_format=csv --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true \
    --benchmark_enable_random_interleaving=true "$@" 2>/dev/null | awk -F, '
  /^name,/ { for (c = 1; c <= NF; ++c) col[$c] = c; next }
  /_median"/ {
    gsub(/"/, "", $1)
    sub(/_median$/, "", $1)
    split($1, parts, "/")
    if (parts[1] == "copy") { copy[parts[2]] = $col["bytes_per_second"]; next }
    if (parts[1] == "addRate") { rate[parts[2]] = $col["items_per_second"]; next }
    split(parts[1], tl, "_")
    key = tl[1] "/" parts[2]
    t[key, tl[2]] = $col["cpu_time"]   # in the same unit for every row
    unit = $col["time_unit"]
    if ("bytes_per_second" in col && $col["bytes_per_second"] != "") bps[key, tl[2]] = $col["bytes_per_second"]
    if (!(key in seen)) { seen[key] = 1; order[++n] = key }
  }
  function log2(x) { return log(x) / log(2) }
  function adds(kind, size,   m) {
    if (kind == "cFFT") return size * (3 * log2(size) - 1)
    m = size / 2
    return m * (3 * log2(m) - 1) + 8 * m
  }
  END {
    split("scalar sse2 avx2 avx512", paths, " ")
    tscale = unit == "ns" ? 1 : unit == "us" ? 1e3 : 1e6
    printf "%-16s %10s", "transform/size", "fftw ns"
    for (p = 1; p <= 4; ++p) printf " %10s %6s", paths[p] " ns", "ratio"
    printf " %9s %6s %6s\n", "floor ns", "fftw/f", "last/f"
    sorter = "sort -t/ -k1,1 -k2,2n"
    for (i = 1; i <= n; ++i) {
      k = order[i]
      if (!((k, "fftw") in t)) continue
      split(k, kp, "/")
      line = sprintf("%-16s %10.0f", k, t[k, "fftw"])
      last = ""
      for (p = 1; p <= 4; ++p)
        if ((k, paths[p]) in t) {
          line = line sprintf(" %10.0f %6.2f", t[k, paths[p]], t[k, paths[p]] / t[k, "fftw"])
          last = paths[p]
        } else {
          line = line sprintf(" %10s %6s", "-", "-")
        }
      if (kp[2] in rate && rate[kp[2]] > 0) {
        floor_ns = adds(kp[1], kp[2]) / rate[kp[2]] * 1e9
        line = line sprintf(" %9.0f %6.2f %6.2f", floor_ns, t[k, "fftw"] * tscale / floor_ns,
                            t[k, last] * tscale / floor_ns)
      }
      print line | sorter
    }
    close(sorter)
    printf "\nmemory traffic: transfers of one buffer (16 bytes per complex value of the complex\n"
    printf "transform, nfft/2 of them for rFFT and rIFFT), read plus written, per transform\n"
    printf "%-16s %-7s %9s %8s %9s %9s %6s\n", "transform/size", "loops", "transfers", "MB", "GB/s", "copy GB/s", "share"
    sorter = "sort -t/ -k1,1 -k2,2n"
    for (i = 1; i <= n; ++i) {
      k = order[i]
      split(k, kp, "/")
      if (kp[2] != 262144 && kp[2] != 1048576) continue
      values = kp[1] == "cFFT" ? kp[2] : kp[2] / 2
      for (p = 1; p <= 4; ++p) {
        if (!((k, paths[p]) in bps)) continue
        bytes = bps[k, paths[p]] * t[k, paths[p]] * (unit == "ns" ? 1e-9 : unit == "us" ? 1e-6 : 1e-3)
        xfer = bytes / (16 * values)
        mb = bytes / 1e6
        gbs = bps[k, paths[p]] / 1e9
        c = (values in copy) ? copy[values] / 1e9 : 0
        printf "%-16s %-7s %9.0f %8.1f %9.1f %9.1f %5.0f%%\n", k, paths[p], xfer, mb, gbs, c, (c > 0 ? 100 * gbs / c : 0) | sorter
      }
    }
    close(sorter)
  }'
