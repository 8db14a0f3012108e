#!/usr/bin/env bash
# `tarvelin-cli check --jobs 16` over 500 generated demo sites whose pages each take 20 ms (plus the farm's own
# built-in sites, which answer at once), measured against:
#   1. the floor: 500 x 20 ms / 16 = 0.625 s, the time the sites themselves take with 16 asked at a time;
#   2. one curl process fetching the same submission pages 16 at once, each on a connection of its own as the
#      program's are (real sites are separate hosts): `curl --parallel --parallel-immediate --parallel-max 16` with
#      `header = "Connection: close"` in every entry, each page to a file.
# Every figure is a median over RUNS rounds (default 5); within a round the two sides follow each other in turns
# reversed from one round to the next, and the ratio is the median of each round's own. The farm is started anew
# for every run. Usage: bench/check_sites.sh [build-dir]     (default build-bench, configured here without the
# wizard; PREBUILT=1 uses the programs in the folder as they are)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build-bench}
RUNS=${RUNS:-5}
SITES=500
LATENCY=20
JOBS=16
source bench/lib.sh
bench_build "$BUILD" tarvelin-cli tarvelin-demo-sites child_peak_memory
command -v curl >/dev/null || { echo "curl is needed (apt-get install curl)" >&2; exit 1; }
bench_workspace

# check: prints "seconds peak_kib ok_count"
check() {
    local dir=$WORK/t$RANDOM
    mkdir -p "$dir"
    start_farm "$dir" "$SITES" "$LATENCY"
    "$BUILD/bench/child_peak_memory" "$BIN/tarvelin-cli" check --catalogue "$dir/projenc.ini" --jobs "$JOBS" \
        >"$dir/check.out" 2>"$dir/check.err" || true
    stop_farm
    local lines ok
    lines=$(grep -c '^\[' "$dir/check.out" || true)
    [[ $lines -ge $SITES ]] || { echo "tarvelin-cli check printed $lines site lines" >&2; cat "$dir/check.err" >&2; exit 1; }
    ok=$(grep -c ': ok$' "$dir/check.out" || true)
    printf '%s %s %s\n' "$(sed -n 's/.*wall_seconds=\([0-9.]*\).*/\1/p' "$dir/check.err")" \
        "$(sed -n 's/.*max_rss_kib=\([0-9]*\).*/\1/p' "$dir/check.err")" "$ok"
}

# curl_parallel: the catalogue's submission pages in one curl process, 16 at once on connections of their own
# (redirects followed); prints "seconds"
curl_parallel() {
    local dir=$WORK/c$RANDOM
    mkdir -p "$dir/out"
    start_farm "$dir" "$SITES" "$LATENCY"
    tr -d '\r' <"$dir/proj.ini" | awk -v out="$dir/out" '
        /^submitpage=/ { n++; if (n > 1) print "next"; print "url = \"" substr($0, 12) "\""
                         print "header = \"Connection: close\""; print "output = \"" out "/" n ".html\"" }' \
        >"$dir/curl.config"
    "$BUILD/bench/child_peak_memory" curl --silent --location --parallel --parallel-immediate --parallel-max "$JOBS" \
        --config "$dir/curl.config" >/dev/null 2>"$dir/curl.err" || true
    stop_farm
    local files
    files=$(find "$dir/out" -name '*.html' | wc -l)
    [[ $files -ge $SITES ]] || { echo "curl wrote $files pages" >&2; exit 1; }
    sed -n 's/.*wall_seconds=\([0-9.]*\).*/\1/p' "$dir/curl.err"
}

echo "machine: $(nproc) cores, $(uname -sr), load average $(cut -d' ' -f1-3 /proc/loadavg) at the start;" \
    "$SITES sites at $LATENCY ms, $JOBS at once, medians of $RUNS rounds"
echo "commands (FARM: a demo farm started for each run):"
echo "  tarvelin-cli check --catalogue FARM/projenc.ini --jobs $JOBS, timed by bench/child_peak_memory"
echo "  curl --silent --location --parallel --parallel-immediate --parallel-max $JOBS --config FILE  (one entry per" \
    "submission page: url, header = \"Connection: close\", output)"
secs=() kibs=() curls=() oks=() ratios=()
for round in $(seq "$RUNS"); do
    if ((round % 2 == 1)); then
        read -r s k o < <(check); c=$(curl_parallel)
    else
        c=$(curl_parallel); read -r s k o < <(check)
    fi
    secs+=("$s"); kibs+=("$k"); oks+=("$o"); curls+=("$c"); ratios+=("$(ratio "$s" "$c")")
    echo "  round $round: check ${s} s, curl ${c} s"
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
t=$(printf '%s\n' "${secs[@]}" | median); k=$(printf '%s\n' "${kibs[@]}" | median)
tc=$(printf '%s\n' "${curls[@]}" | median); ok=$(printf '%s\n' "${oks[@]}" | median)
floor=$(awk -v n="$SITES" -v l="$LATENCY" -v j="$JOBS" 'BEGIN { print n * l / 1000 / j }')
printf 'tarvelin-cli check --jobs %d:        %.3f s, peak memory %d KiB, %d sites ok\n' "$JOBS" "$t" "$k" "$ok"
printf '  ratio to %d x %d ms / %d = %s\n' "$SITES" "$LATENCY" "$JOBS" "$(ratio "$t" "$floor")"
printf 'curl --parallel --parallel-immediate --parallel-max %d, Connection: close:   %.3f s\n' "$JOBS" "$tc"
printf '  ratio check / curl = %s (median of the rounds'"'"' ratios)\n' "$(printf '%s\n' "${ratios[@]}" | median)"
