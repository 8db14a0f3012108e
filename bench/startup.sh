#!/usr/bin/env bash
# Start-up of the wizard, measured against a bare Qt Widgets window started the same way in the same run:
#   1. time from launch to the first painted page (tarvelin --exit-when-shown) over bare_window --exit-when-shown,
#      as a ratio of medians (goal: at most 1.5);
#   2. loading a catalogue of 32,767 sites into the site list at start-up (the introduction skipped): the extra
#      time over a start-up on the shipped catalogue, and the peak memory.
#
#   bench/startup.sh [build folder, default: build]      REPS=N for more or fewer repetitions (default 11)
set -euo pipefail

BUILD=$(cd "${1:-build}" && pwd)
REPS=${REPS:-11}
WIZARD="$BUILD/bin/tarvelin"
BARE="$BUILD/bench/bare_window"
CLI="$BUILD/bin/tarvelin-cli"
for program in "$WIZARD" "$BARE" "$CLI"; do
    [[ -x $program ]] || { echo "startup.sh: $program is missing; build with -DTARVELIN_GUI=ON first" >&2; exit 1; }
done
KEY=$(sed -n 's/^TARVELIN_DATA_FILE_KEY:STRING=//p' "$BUILD/CMakeCache.txt")

export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
# A home of its own, so that the run neither reads nor changes the user's settings.
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_RUNTIME_DIR="$WORK/home"
mkdir -p "$XDG_CONFIG_HOME" && chmod 700 "$HOME"
settings() { printf '[WizardTemplate]\nIntroductionScreen=%s\n' "$1" > "$XDG_CONFIG_HOME/Wizards.conf"; }

# Milliseconds from launch to exit of one run of "$@".
elapsed_ms() {
    local start end
    start=$(date +%s%N)
    "$@" > /dev/null 2>&1
    end=$(date +%s%N)
    echo $(( (end - start) / 1000000 ))
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

measure() { # label, command...: REPS runs, interleaving nothing else; prints the median
    local label=$1; shift
    local times=()
    "$@" > /dev/null 2>&1 # one warm-up run: the page cache, the font cache
    for ((i = 0; i < REPS; i++)); do times+=("$(elapsed_ms "$@")"); done
    printf '%s\n' "${times[@]}" | median
}

mkdir -p "$WORK/out"
settings ""
bare=$(measure bare "$BARE" --exit-when-shown)
wizard=$(measure wizard "$WIZARD" --catalogue "$BUILD/bin/projenc.ini" --output "$WORK/out" --exit-when-shown)
echo "first page shown, median of $REPS: bare Qt window ${bare} ms, wizard ${wizard} ms," \
     "ratio $(awk -v a="$wizard" -v b="$bare" 'BEGIN { printf "%.2f", a / b }') (goal <= 1.5)"

# A catalogue of 32,767 enabled sites, scrambled with the program's own encoder.
awk 'BEGIN {
    printf "Benchmark catalogue\r\n1.2\r\n";
    for (n = 1; n <= 32767; n++)
        printf "\r\nenabled\r\nname=Benchmark Site %d\r\nurl=http://127.0.0.1:9/s%d/\r\nsubmitpage=http://127.0.0.1:9/s%d/form.html\r\naction=add\r\nmethod=get\r\npadurl=pad\r\ncattype=%d\r\ncat=category\r\n", n, n, n, (n - 1) % 4 + 1;
    printf "\r\n\r\n";
}' > "$WORK/big.ini"
"$CLI" encode "$WORK/big.ini" "$WORK/bigenc.ini" --key "$KEY" > /dev/null

settings "ShowIntro"
small=$(measure small "$WIZARD" --catalogue "$BUILD/bin/projenc.ini" --output "$WORK/out" --exit-when-shown)
big=$(measure big "$WIZARD" --catalogue "$WORK/bigenc.ini" --output "$WORK/out" --exit-when-shown)
peak_small=$(/usr/bin/time -f %M "$WIZARD" --catalogue "$BUILD/bin/projenc.ini" --output "$WORK/out" \
    --exit-when-shown 2>&1 > /dev/null | tail -1)
peak_big=$(/usr/bin/time -f %M "$WIZARD" --catalogue "$WORK/bigenc.ini" --output "$WORK/out" \
    --exit-when-shown 2>&1 > /dev/null | tail -1)
echo "site list at start-up, median of $REPS: shipped catalogue ${small} ms, 32,767 sites ${big} ms" \
     "(loading them: $((big - small)) ms); peak memory ${peak_small} KiB and ${peak_big} KiB"
