#!/usr/bin/env bash
# Builds (if needed) and runs the catalogue reading benchmark: 32,767 enabled sites read with ReadNextSite,
# against `cat FILE > /dev/null` on the same file, medians of several runs; then the peak memory as the
# system sees it. Usage: bench/read_catalogue.sh [sites] [repetitions]
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ! -f build/CMakeCache.txt ]]; then
    cmake -S . -B build -DTARVELIN_GUI=OFF
fi
cmake --build build -j2 --target bench_read_catalogue
if [[ -x /usr/bin/time ]]; then
    /usr/bin/time -f "maximum resident set size (time -v): %M KiB" build/bench/bench_read_catalogue "$@"
else
    build/bench/bench_read_catalogue "$@"
fi
