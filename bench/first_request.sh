#!/usr/bin/env bash
# How soon the first request leaves: milliseconds from execve to the first connect() to a demo site, under
# `strace -f -ttt -e trace=execve,connect`, for `tarvelin-cli submit` to one site against curl sending the same request
# (taken from `submit --dry-run`, "Connection: close" as in the program). The program runs with --no-pad-check, so
# that the figure is its own start and not the PAD file's fetch, and with a new history file as well as an existing
# one (a copy of a file that holds one earlier run of the same site). Goal: at most 1.3 x curl. A third figure is
# the same with a long history: 100 runs of 500 sites added to that file (sqlite3 is needed to make it).
# Every figure is the median of ROUNDS rounds (default 7); each round runs curl, the new and the existing history one
# after the other, in an order reversed from one round to the next, so that a busy moment of the shared machine falls
# on all of them alike. Ratios are the medians of each round's own ratio. One farm serves every round.
# Usage: bench/first_request.sh [build-dir]     (default build-bench, configured here without the wizard;
#        PREBUILT=1 uses the programs in the folder as they are; LIGHT=1 traces with a seccomp filter, see below)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build-bench}
ROUNDS=${ROUNDS:-7}
source bench/lib.sh
bench_build "$BUILD" tarvelin-cli tarvelin-demo-sites
need_verdict_rules
command -v curl >/dev/null || { echo "curl is needed (apt-get install curl)" >&2; exit 1; }
command -v strace >/dev/null || { echo "strace is needed (apt-get install strace)" >&2; exit 1; }
bench_workspace

start_farm "$WORK" 0 0
PORT=$(cat "$WORK/ready")
SITE="Alpha Downloads" # the first of the demo sites
SUBMIT=("$BIN/tarvelin-cli" submit --site "$SITE" --pad http://127.0.0.1/pad/sample.xml --catalogue "$WORK/projenc.ini"
    --cat1 0 --cat2 0 --cat3 0 --cat4 0 --first-time --no-pad-check --resubmit)

# The one request, for curl: "[1/1] Name: POST link" -> url and form body.
line=$("${SUBMIT[@]}" --output "$WORK" --dry-run --no-history | grep -m1 -E ' (POST|GET) ')
link=${line#* POST }
CURL=(curl --silent --output /dev/null --header "Connection: close")
if [[ $link != "$line" ]]; then
    CURL+=(--data-raw "${link#*\?}" "${link%%\?*}")
else
    CURL+=("${line#* GET }")
fi

# The existing history: one earlier run of the same site.
mkdir -p "$WORK/seed"
"${SUBMIT[@]}" --output "$WORK/seed" --history "$WORK/seed.sqlite3" >/dev/null 2>&1 || true
[[ -s $WORK/seed.sqlite3 ]] || { echo "the seed history was not written" >&2; exit 1; }

# A long history: the same file after a year of daily runs, 100 runs of 500 sites of this PAD URL (Alpha Downloads
# among them, done in some, failed in others), as the program writes them, grown with SQL for speed.
command -v sqlite3 >/dev/null || { echo "sqlite3 is needed (apt-get install sqlite3)" >&2; exit 1; }
copy_history "$WORK/seed.sqlite3" "$WORK/long.sqlite3"
sqlite3 "$WORK/long.sqlite3" <<'SQL'
WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE n < 100)
INSERT INTO runs (started, ended, pad_url, catalogue, first_time, cat1, cat2, cat3, cat4, id_regnow, id_shareit,
                  id_sellshareware, id_esellerate, id_bmtmicro, id_plimus, sites_at_once, row_count, program_name,
                  program_version, reached_rows, output_folder)
SELECT strftime('%s', 'now') - (101 - n) * 86400, strftime('%s', 'now') - (101 - n) * 86400 + 600,
       (SELECT pad_url FROM runs LIMIT 1), 'projenc.ini', 0, 1, 2, 3, 4, '', '', '', '', '', '', 8, 500,
       'Sample Program', '1.' || n, 500, '/tmp/out/' FROM r;
WITH RECURSIVE s(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM s WHERE k < 499)
INSERT INTO site_outcomes (run_id, pad_url, row_index, site, site_url, status, detail, http_status, answer_file,
                           started, duration_seconds, verdict, verdict_kind, evidence)
SELECT runs.id, runs.pad_url, k, CASE k WHEN 0 THEN 'Alpha Downloads' ELSE 'Benchmark Site ' || k END,
       'http://site' || k || '.example.com/', CASE WHEN (k + runs.id) % 7 = 0 THEN 'no_response' ELSE 'done' END,
       '', 200, '/tmp/out/rs_Benchmark Site ' || k || '.html', runs.started + k, 1.25,
       CASE WHEN (k + runs.id) % 7 = 0 THEN '' ELSE 'accepted' END, '',
       'Thank you for your submission, your program has been added to our queue for review.'
FROM runs, s WHERE runs.id > 1 ORDER BY runs.id, s.k;
SQL

# strace stops the program at every system call it makes, traced or not: a start that makes many calls (loading
# libraries, reading a file page by page) is slowed more than the same start untraced. LIGHT=1 traces with a seccomp
# filter instead, which stops it only at execve and connect: closer to an untraced start.
TRACE=(strace -f -ttt -e trace=execve,connect)
[[ ${LIGHT:-0} == 1 ]] && TRACE=(strace --seccomp-bpf -f -ttt -e trace=execve,connect)

# traced KIND: milliseconds from execve to the first connect to the farm.
traced() {
    local dir=$WORK/r$RANDOM$RANDOM
    mkdir -p "$dir"
    case $1 in
    curl) "${TRACE[@]}" -o "$dir/trace" "${CURL[@]}" >/dev/null 2>&1 || true ;;
    new) "${TRACE[@]}" -o "$dir/trace" "${SUBMIT[@]}" --output "$dir" \
        --history "$dir/history.sqlite3" >/dev/null 2>&1 || true ;;
    existing | long)
        copy_history "$WORK/$([[ $1 == long ]] && echo long || echo seed).sqlite3" "$dir/history.sqlite3"
        "${TRACE[@]}" -o "$dir/trace" "${SUBMIT[@]}" --output "$dir" \
            --history "$dir/history.sqlite3" >/dev/null 2>&1 || true
        ;;
    esac
    first_connect_ms "$dir/trace" "$PORT"
    rm -rf "$dir"
}

echo "machine: $(nproc) cores, $(uname -sr), load average $(cut -d' ' -f1-3 /proc/loadavg) at the start;" \
    "medians of $ROUNDS rounds"
echo "commands (FARM: one demo site, DIR and FILE: a folder and a history file of the run's own):"
echo "  ${TRACE[*]} -o TRACE COMMAND, from the first execve to the first connect to the farm"
echo "  tarvelin-cli submit --site \"$SITE\" --pad http://127.0.0.1/pad/sample.xml --catalogue FARM/projenc.ini --cat1 0 --cat2 0" \
    "--cat3 0 --cat4 0 --first-time --no-pad-check --resubmit --output DIR --history FILE"
echo "  $(printf '%q ' "${CURL[@]}" | sed "s#$WORK#DIR#g")"

curls=() news=() existings=() longs=() r_new=() r_existing=() r_long=()
for round in $(seq "$ROUNDS"); do
    if ((round % 2 == 1)); then
        c=$(traced curl); n=$(traced new); e=$(traced existing); l=$(traced long)
    else
        l=$(traced long); e=$(traced existing); n=$(traced new); c=$(traced curl)
    fi
    curls+=("$c") news+=("$n") existings+=("$e") longs+=("$l")
    r_new+=("$(ratio "$n" "$c")") r_existing+=("$(ratio "$e" "$c")") r_long+=("$(ratio "$l" "$c")")
    echo "  round $round: curl $c ms, new history $n ms, existing history $e ms, long history $l ms"
done
m() { printf '%s\n' "$@" | median; }
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
printf 'first request after execve: curl %.1f ms; tarvelin-cli new history %.1f ms (%s x curl), existing %.1f ms' \
    "$(m "${curls[@]}")" "$(m "${news[@]}")" "$(m "${r_new[@]}")" "$(m "${existings[@]}")"
printf ' (%s x curl); goal <= 1.3\n' "$(m "${r_existing[@]}")"
printf '  with a long history (100 runs of 500 sites, %s): %.1f ms (%s x curl)\n' \
    "$(du -h "$WORK/long.sqlite3" | cut -f1)" "$(m "${longs[@]}")" "$(m "${r_long[@]}")"
