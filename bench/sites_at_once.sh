#!/usr/bin/env bash
# Sites at once, measured: 500 generated demo sites that each wait 20 ms before answering.
#   1. `tarvelin-cli submit --jobs 16` against one curl process sending the same requests (taken from
#      `submit --dry-run`) 16 at once, each on a connection of its own as the program's are (real sites are separate
#      hosts): `curl --parallel --parallel-immediate --parallel-max 16` with `header = "Connection: close"` in every
#      entry, each answer written to a file. Goal: at most 1.0 x curl, with the run history on.
#   2. The run history's cost: --jobs 16 with a new history file, with an existing one (a file that already holds an
#      earlier run of the same sites) and with --no-history. Goal: at most 1.03 x --no-history.
#   3. How soon the first request leaves, under `strace -f -ttt -e trace=execve,connect`: milliseconds from execve to
#      the first connect to the farm, the program (new and existing history) against curl. Goal: at most 1.3 x curl.
#   4. `--jobs 1` against the sum of the sites' latencies, 500 x 20 ms (goal <= 1.05), and peak memory at J = 1 and
#      J = 16 (goal: J = 16 <= 1.5 x J = 1).
# Every figure is a median over RUNS rounds (default 5). Within a round the sides follow each other, in turns
# reversed from one round to the next, so that a busy moment of the shared machine falls on both alike; ratios are
# the medians of each round's own ratio. The farm is started anew for every run.
# Usage: bench/sites_at_once.sh [build-dir]     (default build-bench, configured here without the wizard;
#        PREBUILT=1 uses the programs in the folder as they are)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build-bench}
RUNS=${RUNS:-5}
SITES=500
LATENCY=20
source bench/lib.sh
bench_build "$BUILD" tarvelin-cli tarvelin-demo-sites child_peak_memory
need_verdict_rules
command -v curl >/dev/null || { echo "curl is needed (apt-get install curl)" >&2; exit 1; }
command -v strace >/dev/null || { echo "strace is needed (apt-get install strace)" >&2; exit 1; }
bench_workspace

submit_args() {
    local dir=$1
    # --resubmit: an existing history holds these sites as done lately, and they must all be sent again.
    echo submit --all --pad http://127.0.0.1/pad/sample.xml --catalogue "$dir/projenc.ini" --output "$dir/out" \
        --cat1 0 --cat2 0 --cat3 0 --cat4 0 --first-time --no-pad-check --resubmit
}

# history_args KIND: the history options of a run; new: a file of its own that does not exist yet, existing: a copy
# of $WORK/seed.sqlite3 (one earlier run of the same 500 sites), none: --no-history.
history_args() {
    local file=$WORK/history-$RANDOM$RANDOM.sqlite3
    case $1 in
    new) echo --history "$file" ;;
    existing) copy_history "$WORK/seed.sqlite3" "$file" && echo --history "$file" ;;
    none) echo --no-history ;;
    esac
}

# tarvelin J KIND [trace]: prints "seconds peak_kib", or with trace the milliseconds to the first request.
tarvelin() {
    local jobs=$1 kind=$2 trace=${3:-} dir=$WORK/t$1-$RANDOM$RANDOM
    mkdir -p "$dir/out"
    start_farm "$dir" "$SITES" "$LATENCY"
    local command
    # shellcheck disable=SC2046
    command=("$BIN/tarvelin-cli" $(submit_args "$dir") --jobs "$jobs" $(history_args "$kind"))
    if [[ -n $trace ]]; then
        strace -f -ttt -e trace=execve,connect -o "$dir/trace" "${command[@]}" >"$dir/submit.out" 2>"$dir/submit.err" ||
            true
    else
        "$BUILD/bench/child_peak_memory" "${command[@]}" >"$dir/submit.out" 2>"$dir/submit.err" || true
    fi
    stop_farm
    local lines
    lines=$(grep -c '^\[' "$dir/submit.out" || true)
    [[ $lines -ge $SITES ]] || { echo "tarvelin-cli --jobs $jobs printed $lines site lines" >&2; cat "$dir/submit.err" >&2; exit 1; }
    if [[ -n $trace ]]; then
        first_connect_ms "$dir/trace" "$(cat "$dir/ready")"
    else
        printf '%s %s\n' "$(sed -n 's/.*wall_seconds=\([0-9.]*\).*/\1/p' "$dir/submit.err")" \
            "$(sed -n 's/.*max_rss_kib=\([0-9]*\).*/\1/p' "$dir/submit.err")"
    fi
}

# curl_parallel [trace]: the same requests in one curl process, 16 at once on connections of their own; prints
# "seconds", or with trace the milliseconds to the first request.
curl_parallel() {
    local trace=${1:-} dir=$WORK/c$RANDOM$RANDOM
    mkdir -p "$dir/out"
    start_farm "$dir" "$SITES" "$LATENCY"
    # shellcheck disable=SC2046
    "$BIN/tarvelin-cli" $(submit_args "$dir") --dry-run --no-history >"$dir/dry.out"
    # "[k/n] Name: POST link" -> a config section per request: the POST's query becomes its form body.
    awk -v out="$dir/out" '
        { method = ""; link = "" }
        / POST / { method = "POST"; link = substr($0, index($0, " POST ") + 6) }
        / GET /  { if (method == "") { method = "GET"; link = substr($0, index($0, " GET ") + 5) } }
        method == "" { next }
        {
            n++
            if (n > 1) print "next"
            if (method == "POST") {
                q = index(link, "?")
                if (q > 0) { print "url = \"" substr(link, 1, q - 1) "\""; print "data-raw = \"" substr(link, q + 1) "\"" }
                else { print "url = \"" link "\""; print "data-raw = \"\"" }
            } else {
                print "url = \"" link "\""
            }
            print "header = \"Connection: close\""
            print "output = \"" out "/" n ".html\""
        }' "$dir/dry.out" >"$dir/curl.config"
    local command=(curl --silent --parallel --parallel-immediate --parallel-max 16 --config "$dir/curl.config")
    if [[ -n $trace ]]; then
        strace -f -ttt -e trace=execve,connect -o "$dir/trace" "${command[@]}" >/dev/null 2>"$dir/curl.err" || true
    else
        "$BUILD/bench/child_peak_memory" "${command[@]}" >/dev/null 2>"$dir/curl.err" || true
    fi
    stop_farm
    local files
    files=$(find "$dir/out" -name '*.html' | wc -l)
    [[ $files -ge $SITES ]] || { echo "curl wrote $files answers" >&2; exit 1; }
    if [[ -n $trace ]]; then
        first_connect_ms "$dir/trace" "$(cat "$dir/ready")"
    else
        sed -n 's/.*wall_seconds=\([0-9.]*\).*/\1/p' "$dir/curl.err"
    fi
}

# The existing history: one earlier run of the same sites, recorded as a user's would be.
seed=$WORK/seed
mkdir -p "$seed/out"
start_farm "$seed" "$SITES" "$LATENCY"
# shellcheck disable=SC2046
"$BIN/tarvelin-cli" $(submit_args "$seed") --jobs 16 --history "$WORK/seed.sqlite3" >/dev/null 2>&1 || true
stop_farm
[[ -s $WORK/seed.sqlite3 ]] || { echo "the seed history was not written" >&2; exit 1; }

echo "machine: $(nproc) cores, $(uname -sr), load average $(cut -d' ' -f1-3 /proc/loadavg) at the start;" \
    "$SITES sites at $LATENCY ms, medians of $RUNS rounds"
echo "commands (FARM: a demo farm started for each run, FILE: a history file of the run's own):"
echo "  tarvelin-cli submit --all --pad http://127.0.0.1/pad/sample.xml --catalogue FARM/projenc.ini --output DIR" \
    "--cat1 0 --cat2 0 --cat3 0 --cat4 0 --first-time --no-pad-check --resubmit --jobs J" \
    "[--history FILE | --no-history], timed by bench/child_peak_memory"
echo "  curl --silent --parallel --parallel-immediate --parallel-max 16 --config FILE  (one entry per request of" \
    "--dry-run: url, data-raw for a POST, header = \"Connection: close\", output)"
echo "  first request: strace -f -ttt -e trace=execve,connect -o TRACE COMMAND, from execve to the first connect to" \
    "the farm's port"

new=() existing=() none=() curls=() j16k=() j1s=() j1k=() r_new=() r_existing=() r_none_curl=() h_new=() h_existing=()
f_new=() f_existing=() f_curl=() fr_new=() fr_existing=()
for round in $(seq "$RUNS"); do
    if ((round % 2 == 1)); then
        read -r s k < <(tarvelin 16 new); sn=$s; j16k+=("$k")
        read -r s _ < <(tarvelin 16 existing); se=$s
        read -r s _ < <(tarvelin 16 none); sb=$s
        sc=$(curl_parallel)
        fn=$(tarvelin 16 new trace); fe=$(tarvelin 16 existing trace); fc=$(curl_parallel trace)
    else
        sc=$(curl_parallel)
        read -r s _ < <(tarvelin 16 none); sb=$s
        read -r s _ < <(tarvelin 16 existing); se=$s
        read -r s k < <(tarvelin 16 new); sn=$s; j16k+=("$k")
        fc=$(curl_parallel trace); fe=$(tarvelin 16 existing trace); fn=$(tarvelin 16 new trace)
    fi
    read -r s k < <(tarvelin 1 new); j1s+=("$s"); j1k+=("$k")
    new+=("$sn") existing+=("$se") none+=("$sb") curls+=("$sc") f_new+=("$fn") f_existing+=("$fe") f_curl+=("$fc")
    r_new+=("$(ratio "$sn" "$sc")") r_existing+=("$(ratio "$se" "$sc")") r_none_curl+=("$(ratio "$sb" "$sc")")
    h_new+=("$(ratio "$sn" "$sb")") h_existing+=("$(ratio "$se" "$sb")")
    fr_new+=("$(ratio "$fn" "$fc")") fr_existing+=("$(ratio "$fe" "$fc")")
    echo "  round $round: --jobs 16 new ${sn} s, existing ${se} s, --no-history ${sb} s, curl ${sc} s;" \
        "first request ${fn} / ${fe} / curl ${fc} ms; --jobs 1 ${s} s"
done
m() { printf '%s\n' "$@" | median; }
floor=$(awk -v n="$SITES" -v l="$LATENCY" 'BEGIN { print n * l / 1000 }')
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
printf 'curl --parallel --parallel-immediate --parallel-max 16, Connection: close:  %.3f s\n' "$(m "${curls[@]}")"
printf 'tarvelin-cli --jobs 16, new history:       %.3f s, peak memory %d KiB; %s x curl (goal <= 1.0)\n' \
    "$(m "${new[@]}")" "$(m "${j16k[@]}")" "$(m "${r_new[@]}")"
printf 'tarvelin-cli --jobs 16, existing history:  %.3f s; %s x curl (goal <= 1.0)\n' "$(m "${existing[@]}")" \
    "$(m "${r_existing[@]}")"
printf 'tarvelin-cli --jobs 16 --no-history:       %.3f s; %s x curl\n' "$(m "${none[@]}")" "$(m "${r_none_curl[@]}")"
printf '  the run history: new file %s x, existing file %s x --no-history (goal <= 1.03)\n' "$(m "${h_new[@]}")" \
    "$(m "${h_existing[@]}")"
printf 'first request after execve (under strace): new history %.1f ms, existing %.1f ms, curl %.1f ms;' \
    "$(m "${f_new[@]}")" "$(m "${f_existing[@]}")" "$(m "${f_curl[@]}")"
printf ' %s x and %s x curl (goal <= 1.3)\n' "$(m "${fr_new[@]}")" "$(m "${fr_existing[@]}")"
printf 'tarvelin-cli --jobs 1, new history:        %.2f s, peak memory %d KiB\n' "$(m "${j1s[@]}")" "$(m "${j1k[@]}")"
printf '  ratio --jobs 1 / (%d x %d ms) = %s (goal <= 1.05)\n' "$SITES" "$LATENCY" "$(ratio "$(m "${j1s[@]}")" "$floor")"
printf '  peak memory J=16 / J=1 = %s (goal <= 1.5)\n' "$(ratio "$(m "${j16k[@]}")" "$(m "${j1k[@]}")")"
