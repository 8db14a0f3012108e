#!/usr/bin/env bash
# Start-up of the wizard, measured against a bare Qt Widgets window started the same way in the same run:
#   1. time from launch to the first painted page (tarvelin --exit-when-shown) over bare_window --exit-when-shown,
#      as a ratio of medians (goal: at most 1.5); and the same over bare_window_curl, a bare window that also loads
#      libcurl (with its some thirty libraries), which the wizard no longer does before its first fetch; and the
#      time until the wizard is complete (--exit-when-complete: the other pages, the history and the verdict rules
#      follow the first page's painting);
#   2. `tarvelin --version` over the bare window (goal: at most 1.2): what every start of the program costs before
#      it does anything;
#   3. the libraries each loads (counted by the dynamic loader, LD_DEBUG=files, plug-ins included) and its peak
#      memory: the wizard must not bring Qt WebEngine (and its hundred libraries) before the viewer is asked for,
#      nor libcurl before it fetches;
#   4. loading a catalogue of 32,767 sites into the site list at start-up (the introduction skipped): the extra
#      time over a start-up on the shipped catalogue, and the peak memory.
#
#   bench/startup.sh [build folder, default: build-bench-gui]      REPS=N for more or fewer repetitions (default 11)
# The default folder is the benchmarks' own, configured and built here with the wizard; build/ is never touched. A
# folder given is used as it is (nothing is built in it).
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ -z ${1:-} ]]; then
    [[ -f build-bench-gui/CMakeCache.txt ]] ||
        cmake -S . -B build-bench-gui -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVELIN_GUI=ON -DTARVELIN_TESTS=OFF >/dev/null
    cmake --build build-bench-gui -j2 --target tarvelin tarvelin-cli catalogue bare_window bare_window_curl >/dev/null
fi
BUILD=$(cd "${1:-build-bench-gui}" && pwd)
REPS=${REPS:-11}
WIZARD="$BUILD/bin/tarvelin"
BARE="$BUILD/bench/bare_window"
BARE_CURL="$BUILD/bench/bare_window_curl"
CLI="$BUILD/bin/tarvelin-cli"
for program in "$WIZARD" "$BARE" "$BARE_CURL" "$CLI"; do
    [[ -x $program ]] || { echo "startup.sh: $program is missing; build with -DTARVELIN_GUI=ON first" >&2; exit 1; }
done
# Without its catalogue the wizard stops at a message box and never shows a page.
[[ -f $BUILD/bin/projenc.ini ]] || { echo "startup.sh: $BUILD/bin/projenc.ini is missing; build it first" >&2; exit 1; }
KEY=$(sed -n 's/^TARVELIN_DATA_FILE_KEY:STRING=//p' "$BUILD/CMakeCache.txt")

export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
# Paths are passed through word splitting below: keep them free of spaces.
[[ $BUILD != *" "* && $WORK != *" "* ]] || { echo "startup.sh: paths with spaces are not supported" >&2; exit 1; }
# A home of its own, so that the run neither reads nor changes the user's settings.
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_RUNTIME_DIR="$WORK/home"
mkdir -p "$XDG_CONFIG_HOME" && chmod 700 "$HOME"
settings() { printf '[WizardTemplate]\nIntroductionScreen=%s\n' "$1" > "$XDG_CONFIG_HOME/Wizards.conf"; }

# Milliseconds from launch to exit of one run of "$@". A run that has not shown its page within a minute (a message
# box waiting for an answer) fails the benchmark rather than hanging it.
# Prints the wall-clock milliseconds and the CPU milliseconds (user and system) of the run; the CPU time is the
# steadier figure on a machine that other work shares.
elapsed_ms() {
    local start end cpu
    start=$(date +%s%N)
    /usr/bin/time -f '%U %S' -o "$WORK/cpu" timeout 60 "$@" > /dev/null 2>&1 ||
        { echo "startup.sh: '$*' did not finish" >&2; exit 1; }
    end=$(date +%s%N)
    cpu=$(awk '{ printf "%d", ($1 + $2) * 1000 }' "$WORK/cpu")
    echo "$(( (end - start) / 1000000 )) $cpu"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Runs the given commands (one per argument, words split on spaces) in turn, REPS rounds after one warm-up round,
# so that a busy machine weighs on all of them alike; prints for each, in order, the median wall-clock milliseconds,
# then for each the median CPU milliseconds.
measure_interleaved() {
    local commands=("$@") n=$# i k
    local -a times
    for k in "${!commands[@]}"; do elapsed_ms ${commands[$k]} > /dev/null; done # warm-up: page cache, font cache
    for ((i = 0; i < REPS; i++)); do
        for k in "${!commands[@]}"; do times+=("$k $(elapsed_ms ${commands[$k]})"); done
    done
    for column in 2 3; do
        for ((k = 0; k < n; k++)); do
            printf '%s\n' "${times[@]}" | awk -v k="$k" -v c="$column" '$1 == k { print $c }' | median
        done
    done
}

mkdir -p "$WORK/out"
settings ""
WIZARD_RUN="$WIZARD --catalogue $BUILD/bin/projenc.ini --output $WORK/out --exit-when-shown"
echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start; QT_QPA_PLATFORM=$QT_QPA_PLATFORM"
echo "commands, in turns, each timed from launch to exit (with /usr/bin/time for the CPU time):"
echo "  bare:        bench/bare_window --exit-when-shown"
echo "  bare+curl:   bench/bare_window_curl --exit-when-shown"
echo "  wizard:      bin/tarvelin --catalogue bin/projenc.ini --output DIR --exit-when-shown"
echo "  complete:    bin/tarvelin --catalogue bin/projenc.ini --output DIR --exit-when-complete"
echo "  --version:   bin/tarvelin --version"
read -r bare bare_curl wizard complete version bare_cpu bare_curl_cpu wizard_cpu complete_cpu version_cpu <<< "$(
    measure_interleaved "$BARE --exit-when-shown" "$BARE_CURL --exit-when-shown" "$WIZARD_RUN" \
        "${WIZARD_RUN/--exit-when-shown/--exit-when-complete}" "$WIZARD --version" | tr '\n' ' ')"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "first page shown, median of $REPS: bare Qt window ${bare} ms, bare window with libcurl ${bare_curl} ms," \
     "wizard ${wizard} ms; ratio $(ratio "$wizard" "$bare") (goal <= 1.5), $(ratio "$wizard" "$bare_curl") over the" \
     "bare window with libcurl"
echo "  CPU time, median: bare ${bare_cpu} ms, with libcurl ${bare_curl_cpu} ms, wizard ${wizard_cpu} ms;" \
     "ratio $(ratio "$wizard_cpu" "$bare_cpu"), $(ratio "$wizard_cpu" "$bare_curl_cpu") over the bare window with libcurl"
echo "wizard complete (the other pages built, the history and the verdict rules open, after the first page)," \
     "median of $REPS: ${complete} ms (CPU ${complete_cpu} ms); ratio $(ratio "$complete" "$bare") over the bare window"
echo "tarvelin --version, median of $REPS: ${version} ms (CPU ${version_cpu} ms); ratio $(ratio "$version" "$bare")" \
     "over the bare window (goal <= 1.2)"

# Libraries the dynamic loader brought in (each object it initialised once, the program included) and peak memory.
libraries() { LD_DEBUG=files timeout 60 "$@" 2>&1 >/dev/null | grep -c 'calling init:' || true; }
peak_kib() { /usr/bin/time -f %M timeout 60 "$@" 2>&1 >/dev/null | tail -1; }
# shellcheck disable=SC2086
echo "libraries loaded (LD_DEBUG=files) and peak memory: bare window $(libraries $BARE --exit-when-shown)," \
     "$(peak_kib $BARE --exit-when-shown) KiB; bare window with libcurl $(libraries $BARE_CURL --exit-when-shown)," \
     "$(peak_kib $BARE_CURL --exit-when-shown) KiB; wizard $(libraries $WIZARD_RUN), $(peak_kib $WIZARD_RUN) KiB;" \
     "tarvelin --version $(libraries "$WIZARD" --version), $(peak_kib "$WIZARD" --version) KiB"
# shellcheck disable=SC2086
webengine=$(LD_DEBUG=files timeout 60 $WIZARD_RUN 2>&1 >/dev/null | grep 'calling init:' | grep -c WebEngine || true)
# shellcheck disable=SC2086
libcurl=$(LD_DEBUG=files timeout 60 $WIZARD_RUN 2>&1 >/dev/null | grep 'calling init:' | grep -c libcurl || true)
echo "  WebEngine libraries loaded by the wizard's first page: $webengine (goal: 0); libcurl: $libcurl (goal: 0)"

# A catalogue of 32,767 enabled sites, scrambled with the program's own encoder.
awk 'BEGIN {
    printf "Benchmark catalogue\r\n1.2\r\n";
    for (n = 1; n <= 32767; n++)
        printf "\r\nenabled\r\nname=Benchmark Site %d\r\nurl=http://127.0.0.1:9/s%d/\r\nsubmitpage=http://127.0.0.1:9/s%d/form.html\r\naction=add\r\nmethod=get\r\npadurl=pad\r\ncattype=%d\r\ncat=category\r\n", n, n, n, (n - 1) % 4 + 1;
    printf "\r\n\r\n";
}' > "$WORK/big.ini"
"$CLI" encode "$WORK/big.ini" "$WORK/bigenc.ini" --key "$KEY" > /dev/null

settings "ShowIntro"
read -r small big small_cpu big_cpu <<< "$(measure_interleaved \
    "$WIZARD --catalogue $BUILD/bin/projenc.ini --output $WORK/out --exit-when-shown" \
    "$WIZARD --catalogue $WORK/bigenc.ini --output $WORK/out --exit-when-shown" | tr '\n' ' ')"
peak_small=$(/usr/bin/time -f %M timeout 60 "$WIZARD" --catalogue "$BUILD/bin/projenc.ini" --output "$WORK/out" \
    --exit-when-shown 2>&1 > /dev/null | tail -1)
peak_big=$(/usr/bin/time -f %M timeout 60 "$WIZARD" --catalogue "$WORK/bigenc.ini" --output "$WORK/out" \
    --exit-when-shown 2>&1 > /dev/null | tail -1)
echo "site list at start-up, median of $REPS: shipped catalogue ${small} ms, 32,767 sites ${big} ms" \
     "(loading them: $((big - small)) ms; CPU $((big_cpu - small_cpu)) ms); peak memory ${peak_small} KiB and" \
     "${peak_big} KiB"
