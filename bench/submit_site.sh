#!/usr/bin/env bash
# Builds (if needed) and runs the submission benchmark: SubmitSite on the POST and the GET path, one call after
# another, against `curl -s -o /dev/null` on the same links, then the peak memory as the system sees it.
# Usage: bench/submit_site.sh [--count N] [--url 'http://127.0.0.1:PORT/gen/{n}/add?...']
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ! -f build/CMakeCache.txt ]]; then
    cmake -S . -B build -DTARVELIN_GUI=OFF
fi
cmake --build build -j2 --target bench_submit_site
if [[ -x /usr/bin/time ]]; then
    /usr/bin/time -f "maximum resident set size (time -v): %M KiB" build/bench/bench_submit_site "$@"
else
    build/bench/bench_submit_site "$@"
fi
