# Shared by the benchmark scripts that run a demo farm; sourced after `cd` to the project's root.
#   bench_build BUILD TARGET...       configure BUILD once (release, no wizard, no tests) and build the targets;
#                                     with PREBUILT=1 the programs already in BUILD are used as they are (a copy of
#                                     an earlier build, say, to measure before and after a change in one run)
#   bench_workspace                   WORK, a temporary folder removed on exit with the farm still running
#   start_farm DIR SITES LATENCY      a farm of generated sites, its catalogue scrambled into DIR/projenc.ini
#   stop_farm
#   median                            the median of the numbers on standard input, one a line
#   ratio A B                         A / B to three places
#   copy_history FROM TO              a copy of a history file with its write-ahead log (a program leaves its last
#                                     commits there for the next one to fold in)
#   first_connect_ms TRACE PORT       from `strace -f -ttt -e trace=execve,connect`: milliseconds from the first
#                                     execve to the first connect to 127.0.0.1:PORT
#   need_verdict_rules                stops the benchmark when BIN has no verdict-rules.txt: a run without them judges
#                                     no answer and would be measured doing less than a user's run does

bench_build() {
    local build=$1
    shift
    BIN=$build/bin
    [[ ${PREBUILT:-0} == 1 ]] && return 0
    [[ -f $build/CMakeCache.txt ]] ||
        cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVELIN_GUI=OFF -DTARVELIN_TESTS=OFF >/dev/null
    cmake --build "$build" -j2 --target "$@" >/dev/null
}

need_verdict_rules() {
    [[ ${PREBUILT:-0} == 1 ]] || cmake --build "$(dirname "$BIN")" -j2 --target verdict_rules >/dev/null
    [[ -f $BIN/verdict-rules.txt ]] ||
        { echo "$BIN/verdict-rules.txt is missing: the run would judge no answer (build the verdict_rules target)" >&2; exit 1; }
}

bench_workspace() {
    WORK=$(mktemp -d)
    FARM_PID=
    trap 'stop_farm; rm -rf "$WORK"' EXIT
}

start_farm() {
    local dir=$1 sites=$2 latency=$3
    "$BIN/tarvelin-demo-sites" --port 0 --ready-file "$dir/ready" --write-catalogue "$dir/proj.ini" \
        --sites "$sites" --latency-ms "$latency" >"$dir/farm.log" 2>&1 &
    FARM_PID=$!
    # The ready file is written whole, after the catalogue: a non-empty one means both are there.
    for _ in $(seq 1 2000); do [[ -s $dir/ready ]] && break; sleep 0.01; done
    [[ -s $dir/ready ]] || { echo "the demo farm did not start" >&2; exit 1; }
    "$BIN/tarvelin-cli" encode "$dir/proj.ini" "$dir/projenc.ini" >/dev/null 2>&1
}

stop_farm() {
    if [[ -n ${FARM_PID:-} ]]; then kill "$FARM_PID" 2>/dev/null || true; wait "$FARM_PID" 2>/dev/null || true; fi
    FARM_PID=
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

first_connect_ms() {
    awk -v port="htons($2)" '
        start == "" && / execve\(/ { start = $2 }
        start != "" && / connect\(/ && index($0, port) > 0 { printf "%.1f\n", ($2 - start) * 1000; exit }' "$1"
}

copy_history() {
    cp "$1" "$2"
    if [[ -f $1-wal ]]; then cp "$1-wal" "$2-wal"; fi
}
