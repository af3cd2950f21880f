#!/usr/bin/env bash
# The SDL presentation stretches the 640 x 480 picture over a window resized to
# 800 x 600, or in full screen over the 1024 x 768 screen: each quadrant's
# colour fills its quarter. Exits 77 (skipped) where Xvfb or imagemagick's
# import is missing. Usage: present_probe_test.sh <probe> [full | window [WxH]]
# (KVO_PRESENT in the environment picks the way frames are shown).
set -u
probe=$1
mode=${2:-window}
size=${3:-800x600}
command -v Xvfb >/dev/null && command -v import >/dev/null && command -v xwininfo >/dev/null || exit 77
work=$(mktemp -d)
trap 'kill $xvfb $probe_pid 2>/dev/null; rm -rf "$work"' EXIT
screen=1024x768
[[ "$mode" == full ]] || screen=1600x1200
Xvfb -displayfd 3 -screen 0 ${screen}x24 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do [[ -s "$work/display" ]] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
SDL_AUDIODRIVER=dummy "$probe" "$mode" "$size" >"$work/out" 2>&1 &
probe_pid=$!
for _ in $(seq 100); do grep -q ready "$work/out" 2>/dev/null && break; sleep 0.1; done
grep -q ready "$work/out" || { echo "probe did not get ready:"; cat "$work/out"; exit 1; }
id=$(xwininfo -root -tree | awk '/"kvo present probe"/ {print $1; exit}')
[[ -n "$id" ]] || { echo "no probe window"; exit 1; }
w=${size%x*} h=${size#*x}
[[ "$mode" == full ]] && w=1024 h=768
import -window "$id" "$work/shot.png"
size=$(identify -format '%wx%h' "$work/shot.png")
[[ "$size" == "${w}x$h" ]] || { echo "window picture is $size, want ${w}x$h"; exit 1; }
fail=0
check() {  # x y expected-colour
  got=$(convert "$work/shot.png" -format "%[hex:u.p{$1,$2}]" info:)
  [[ "${got:0:6}" == "$3" ]] || { echo "pixel $1,$2 is $got, want $3"; fail=1; }
}
check $((w / 4)) $((h / 4)) FF0000
check $((3 * w / 4)) $((h / 4)) 00FF00
check $((w / 4)) $((3 * h / 4)) 0000FF
check $((3 * w / 4)) $((3 * h / 4)) FFFFFF
check $((w / 2 - 2)) $((h / 2 - 2)) FF0000  # the seam sits at the middle
check $((w / 2 + 1)) $((h / 2 + 1)) FFFFFF
exit $fail
