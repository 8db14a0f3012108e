#!/usr/bin/env bash
# Screenshots of the wizard's pages, a run's end and the report viewer, driven by the keyboard as a user would, on a
# virtual 1280 x 900 screen. Run it under Xvfb:
#   xvfb-run -a -s "-screen 0 1280x900x24" scripts/desktop-shots.sh BUILD_DIR OUT_DIR PREFIX [ENV=VALUE...]
# e.g. PREFIX "citizen-1x" with no ENV, or "citizen-1.5x" with QT_SCALE_FACTOR=1.5. Needs xdotool and imagemagick.
set -euo pipefail
build=$(realpath "$1")
out=$(realpath "$2")
prefix=$3
shift 3
for setting in "$@"; do export "${setting?}"; done

work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
# A home of its own, so that no setting (window places included) of the machine's user is read or written.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$HOME"
export QT_QPA_PLATFORM=xcb

"$build/bin/tarvelin-demo-sites" --port 8777 >"$work/farm.log" 2>&1 &
for _ in $(seq 100); do
    curl -sf http://127.0.0.1:8777/pad/sample.xml >/dev/null && break
    sleep 0.1
done

"$build/bin/tarvelin" --output "$work/out" --history "$work/history.sqlite3" >"$work/wizard.log" 2>&1 &
wizard=$(xdotool search --sync --onlyvisible --name '^Tarvelin')
shot() {
    sleep 0.6
    import -window root "$out/$prefix-$1.png"
    echo "$prefix-$1.png: $(xdotool getwindowname "$wizard")"
}
keys() {
    xdotool windowfocus --sync "$wizard" 2>/dev/null || true
    xdotool key --delay 80 "$@"
}

shot 1-intro
keys Return
shot 2-sites-empty
keys ctrl+a
xdotool type --delay 20 "http://127.0.0.1:8777/pad/sample.xml "
keys alt+s
shot 3-sites
keys alt+n
sleep 1
for _ in 1 2 3 4; do keys Down Tab; done
shot 4-categories
keys alt+n
shot 5-affiliates
keys alt+n
shot 6-submission
keys alt+s
for _ in $(seq 600); do
    case $(xdotool getwindowname "$wizard") in Finished:* | Stopped:*) break ;; esac
    sleep 0.2
done
shot 7-run-finished
keys alt+d
viewer=$(xdotool search --sync --onlyvisible --name '^ ?Report ?$' | head -1)
sleep 2
import -window root "$out/$prefix-8-viewer.png"
echo "$prefix-8-viewer.png: viewer at $(xdotool getwindowgeometry "$viewer" | tr '\n' ' ')"
# Without a window manager nothing raises the wizard over the viewer.
xdotool windowraise "$wizard"
keys alt+n
shot 9-closing-summary
