#!/usr/bin/env bash
# The SDL presentation stretches the 640 x 480 picture over a window resized to
# 800 x 600: each quadrant's colour fills its quarter of the client area.
# Exits 77 (skipped) where Xvfb or imagemagick's import is missing.
set -u
probe=$1
command -v Xvfb >/dev/null && command -v import >/dev/null && command -v xwininfo >/dev/null || exit 77
work=$(mktemp -d)
trap 'kill $xvfb $probe_pid 2>/dev/null; rm -rf "$work"' EXIT
Xvfb -displayfd 3 -screen 0 1024x768x24 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do [[ -s "$work/display" ]] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
SDL_AUDIODRIVER=dummy "$probe" >"$work/out" 2>&1 &
probe_pid=$!
for _ in $(seq 100); do grep -q ready "$work/out" 2>/dev/null && break; sleep 0.1; done
grep -q ready "$work/out" || { echo "probe did not get ready:"; cat "$work/out"; exit 1; }
id=$(xwininfo -root -tree | awk '/"kvo present probe"/ {print $1; exit}')
[[ -n "$id" ]] || { echo "no probe window"; exit 1; }
import -window "$id" "$work/shot.png"
size=$(identify -format '%wx%h' "$work/shot.png")
[[ "$size" == "800x600" ]] || { echo "window picture is $size, want 800x600"; exit 1; }
fail=0
check() {  # x y expected-colour
  got=$(convert "$work/shot.png" -format "%[hex:u.p{$1,$2}]" info:)
  [[ "${got:0:6}" == "$3" ]] || { echo "pixel $1,$2 is $got, want $3"; fail=1; }
}
check 200 150 FF0000
check 600 150 00FF00
check 200 450 0000FF
check 600 450 FFFFFF
check 398 298 FF0000  # the seam sits at 400, 300
check 401 301 FFFFFF
exit $fail
