#!/usr/bin/env bash
# kvo beside a bare SDL program that only shows a 640 x 480 picture each
# frame (bench/bare_present.c), both under one private Xvfb, run in turn:
# play frames per second on the window surface and on KVO_PRESENT=software,
# start to first frame, and resident memory during a play, with the ratios
# kvo / bare of each round.
#   bench/present_vs_bare.sh [game folder] [rounds] [play seconds]
# The game folder is a built one (build/game by default); the run works in a
# copy of it. Needs Xvfb, xdotool and the SDL2 development files.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
game=$(cd "${1:-$root/build/game}" && pwd)
rounds=${2:-3}
seconds=${3:-8}
chart=demo/low_orbit/low_orbit_7k.bme
[[ -x "$game/kvo" && -f "$game/$chart" ]] || { echo "no kvo or demo chart in $game" >&2; exit 1; }
for tool in Xvfb xdotool sdl2-config cc python3; do
  command -v $tool >/dev/null || { echo "$tool is needed" >&2; exit 1; }
done

work=$(mktemp -d /tmp/kvo-present-XXXXXX)
xvfb=""
child=""
cleanup() {
  [[ -n "$child" ]] && kill -TERM "$child" 2>/dev/null || true
  [[ -n "$xvfb" ]] && kill -TERM "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# shellcheck disable=SC2046
cc -O2 -o "$work/bare" "$root/bench/bare_present.c" $(sdl2-config --cflags --libs)
cp -r "$game/." "$work/game/" 2>/dev/null || { mkdir -p "$work/game" && cp -r "$game/." "$work/game/"; }
printf '[KVO]\nFULLSCREEN=0\nGAMESTYLE=2\nBGA=1\nBACKGROUND=1\nSPEED1=2.0\nSPEED2=2.0\n' >"$work/kvo.ini"

for n in $(seq 90 250); do
  [[ ! -e /tmp/.X$n-lock && ! -e /tmp/.X11-unix/X$n ]] && break
done
Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 1 50); do [[ -e /tmp/.X11-unix/X$n ]] && break; sleep 0.1; done
export DISPLAY=":$n" SDL_AUDIODRIVER=dummy
unset SDL_VIDEODRIVER WAYLAND_DISPLAY

rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status" 2>/dev/null || echo 0; }

# Starts a command in a folder with its start time (bash's clock, read just
# before the exec) in $work/t0; sets $child.
launch() {
  local dir=$1 out=$2
  shift 2
  (cd "$dir" && echo "$EPOCHREALTIME" >"$work/t0" && exec "$@" >"$out" 2>&1) &
  child=$!
}

# The bare program for `seconds`: prints "fps start_ms rss_mb".
bare_run() {
  local way=$1 peak=0 r
  launch "$work" "$work/bare.out" "$work/bare" "$way" "$seconds"
  while kill -0 "$child" 2>/dev/null; do
    r=$(rss_kb "$child")
    ((r > peak)) && peak=$r
    sleep 0.25
  done
  wait "$child" || true
  child=""
  python3 - "$work/bare.out" "$(cat "$work/t0")" "$peak" <<'PY'
import json, sys
s = json.loads(open(sys.argv[1]).read().strip().splitlines()[-1])
print(s["fps"], (s["first_frame_us"] / 1e6 - float(sys.argv[2])) * 1000, int(sys.argv[3]) / 1024)
PY
}

# kvo plays the demo chart under autoplay for `seconds`: prints
# "fps start_ms rss_mb way". An empty KVO_PRESENT lets kvo choose.
kvo_run() {
  local way=$1 peak=0 r win="" i
  cp "$work/kvo.ini" "$work/game/kvo.ini"
  export KVO_PRESENT=$way
  launch "$work/game" "$work/kvo.err" ./kvo --stats "$work/game/$chart"
  unset KVO_PRESENT
  for i in $(seq 1 200); do
    win=$(xdotool search --pid "$child" --onlyvisible 2>/dev/null | head -n1 || true)
    [[ -n "$win" ]] && break
    sleep 0.1
  done
  sleep 2.5
  xdotool key --window "$win" --delay 60 F1 F1 F1 2>/dev/null || true
  for i in $(seq 1 $((seconds * 4))); do
    r=$(rss_kb "$child")
    ((r > peak)) && peak=$r
    sleep 0.25
  done
  # Leave the play and the results; the direct play then ends the program.
  for i in $(seq 1 30); do
    kill -0 "$child" 2>/dev/null || break
    xdotool key --window "$win" Escape Return 2>/dev/null || true
    sleep 0.5
  done
  kill -TERM "$child" 2>/dev/null || true
  while kill -0 "$child" 2>/dev/null; do sleep 0.1; done
  child=""
  python3 - "$work/kvo.err" "$(cat "$work/t0")" "$peak" <<'PY'
import json, sys
fps, start, way = 0.0, 0.0, "?"
for line in open(sys.argv[1], errors="replace"):
    if not line.startswith("{"):
        continue
    s = json.loads(line)
    if s.get("state") == "play":
        fps = s["fps"]
    if "present" in s:
        way = s["present"]
        start = (s["first_frame_us"] / 1e6 - float(sys.argv[2])) * 1000
print(fps, start, int(sys.argv[3]) / 1024, way)
PY
}

ratio() { python3 -c "import sys; a, b = float(sys.argv[1]), float(sys.argv[2]); print(f'{a / b:.2f}' if b else 'n/a')" "$1" "$2"; }

printf '%-5s %-9s %10s %10s %7s %10s %10s %7s %8s %8s %7s %s\n' round path kvo_fps bare_fps ratio \
  kvo_ms bare_ms ratio kvo_MB bare_MB ratio kvo_way
for round in $(seq 1 "$rounds"); do
  for way in surface software; do
    read -r bfps bms bmb <<<"$(bare_run "$way")"
    read -r kfps kms kmb kway <<<"$(kvo_run "$way")"
    printf '%-5s %-9s %10.1f %10.1f %7s %10.1f %10.1f %7s %8.1f %8.1f %7s %s\n' "$round" "$way" \
      "$kfps" "$bfps" "$(ratio "$kfps" "$bfps")" "$kms" "$bms" "$(ratio "$kms" "$bms")" \
      "$kmb" "$bmb" "$(ratio "$kmb" "$bmb")" "$kway"
  done
  # Start-up the way kvo chooses by itself, beside the bare surface program.
  read -r bfps bms bmb <<<"$(bare_run surface)"
  read -r kfps kms kmb kway <<<"$(kvo_run "")"
  printf '%-5s %-9s %10.1f %10.1f %7s %10.1f %10.1f %7s %8.1f %8.1f %7s %s\n' "$round" "chosen" \
    "$kfps" "$bfps" "$(ratio "$kfps" "$bfps")" "$kms" "$bms" "$(ratio "$kms" "$bms")" \
    "$kmb" "$bmb" "$(ratio "$kmb" "$bmb")" "$kway"
done
