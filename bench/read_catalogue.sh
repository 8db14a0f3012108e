#!/usr/bin/env bash
# Reading the catalogue, measured against `cat` on the same file:
#   1. bench_read_catalogue: 32,767 enabled sites read with ReadNextSite against `cat FILE > /dev/null`, medians of
#      several runs (goal: at most 3 x cat in processor time, which sets its exit status); then the peak memory as
#      the system sees it;
#   2. `tarvelin-cli sites --catalogue FILE > /dev/null` on 32,767 sites against `cat FILE > /dev/null`, the two in
#      turns, medians of REPS rounds (default 11; goal: at most 8 x cat) in wall and in processor time, and the peak
#      memory of each.
# Usage: bench/read_catalogue.sh [sites] [repetitions]     BENCH_BUILD=folder (default build-bench, configured here
# without the wizard); PREBUILT=1 uses the programs in the folder as they are.
set -euo pipefail
cd "$(dirname "$0")/.."
# Benchmarks build in a folder of their own (release build, no wizard), never in build/.
BUILD=${BENCH_BUILD:-build-bench}
REPS=${REPS:-11}
source bench/lib.sh
bench_build "$BUILD" bench_read_catalogue tarvelin-cli child_peak_memory
echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"
echo "command: $BUILD/bench/bench_read_catalogue $*"
if [[ -x /usr/bin/time ]]; then
    /usr/bin/time -f "maximum resident set size (time -v): %M KiB" "$BUILD/bench/bench_read_catalogue" "$@" ||
        echo "(bench_read_catalogue: the goal was missed)"
else
    "$BUILD/bench/bench_read_catalogue" "$@" || echo "(bench_read_catalogue: the goal was missed)"
fi

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
KEY=$(sed -n 's/^TARVELIN_DATA_FILE_KEY:STRING=//p' "$BUILD/CMakeCache.txt")
# 32,767 enabled sites, every field set as the shipped catalogue's records have them, scrambled by the program.
awk 'BEGIN {
    printf "Benchmark catalogue\r\n1.2\r\n";
    for (n = 1; n <= 32767; n++)
        printf "\r\nenabled\r\nname=Benchmark Site %d\r\nurl=http://site%d.example.com/\r\nsubmitpage=http://site%d.example.com/submit/pad.php?lang=en\r\naction=submit_pad.php\r\nmethod=post\r\ncattype=%d\r\ncat=category\r\npadurl=pad_url\r\nregnowid=regnow_affiliate\r\nshareitid=shareit_affiliate\r\nsubmitname=submit\r\nsubmitvalue=Submit PAD\r\nlisttype=listing\r\n", n, n, n, (n - 1) % 4 + 1;
    printf "\r\n\r\n";
}' >"$WORK/big.ini"
"$BIN/tarvelin-cli" encode "$WORK/big.ini" "$WORK/bigenc.ini" --key "$KEY" >/dev/null
sites=$("$BIN/tarvelin-cli" sites --catalogue "$WORK/bigenc.ini" | wc -l)
[[ $sites == 32767 ]] || { echo "tarvelin-cli sites listed $sites sites" >&2; exit 1; }

# Microseconds of one run of "$@" with its standard output thrown away: wall time, then processor time (user +
# system, from bench/child_peak_memory), which a machine that other work shares disturbs far less.
elapsed_us() {
    local start end cpu
    start=$(date +%s%N)
    "$BUILD/bench/child_peak_memory" "$@" >/dev/null 2>"$WORK/times"
    end=$(date +%s%N)
    cpu=$(sed -n 's/.*cpu_seconds=\([0-9.]*\).*/\1/p' "$WORK/times")
    echo "$(((end - start) / 1000)) $(awk -v s="$cpu" 'BEGIN { printf "%d", s * 1e6 }')"
}
elapsed_us cat "$WORK/bigenc.ini" >/dev/null # warm-up: the file in the page cache
cats=() lists=() ratios=() cat_cpus=() list_cpus=() cpu_ratios=()
for round in $(seq "$REPS"); do
    if ((round % 2 == 1)); then
        read -r c cc <<<"$(elapsed_us cat "$WORK/bigenc.ini")"
        read -r l lc <<<"$(elapsed_us "$BIN/tarvelin-cli" sites --catalogue "$WORK/bigenc.ini")"
    else
        read -r l lc <<<"$(elapsed_us "$BIN/tarvelin-cli" sites --catalogue "$WORK/bigenc.ini")"
        read -r c cc <<<"$(elapsed_us cat "$WORK/bigenc.ini")"
    fi
    cats+=("$c") lists+=("$l") ratios+=("$(ratio "$l" "$c")")
    cat_cpus+=("$cc") list_cpus+=("$lc") cpu_ratios+=("$(ratio "$lc" "$((cc > 0 ? cc : 1))")")
done
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
echo "command: tarvelin-cli sites --catalogue FILE > /dev/null against cat FILE > /dev/null, $(stat -c %s "$WORK/bigenc.ini")" \
    "bytes, 32,767 sites, in turns, medians of $REPS"
printf 'tarvelin-cli sites: %.1f ms, cat: %.1f ms; ratio %s (median of the rounds'"'"' ratios; goal <= 8)\n' \
    "$(printf '%s\n' "${lists[@]}" | median | awk '{ print $1 / 1000 }')" \
    "$(printf '%s\n' "${cats[@]}" | median | awk '{ print $1 / 1000 }')" "$(printf '%s\n' "${ratios[@]}" | median)"
printf '  processor time: tarvelin-cli sites %.1f ms, cat %.1f ms; ratio %s (median of the rounds'"'"' ratios)\n' \
    "$(printf '%s\n' "${list_cpus[@]}" | median | awk '{ print $1 / 1000 }')" \
    "$(printf '%s\n' "${cat_cpus[@]}" | median | awk '{ print $1 / 1000 }')" "$(printf '%s\n' "${cpu_ratios[@]}" | median)"
echo "peak memory: tarvelin-cli sites $(peak "$BIN/tarvelin-cli" sites --catalogue "$WORK/bigenc.ini") KiB," \
    "cat $(peak cat "$WORK/bigenc.ini") KiB"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
