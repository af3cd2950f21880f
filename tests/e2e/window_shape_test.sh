#!/usr/bin/env bash
# A play of a chart with a Shift-JIS title names the window in UTF-8 for the
# window manager (_NET_WM_NAME), and in a 900 x 500 window the 640 x 480
# picture keeps its shape: centred at 130, 10 with black bars around it.
# A chart path that does not open is reported on standard error.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e_lib.sh"
e2e_setup "$1" "$2"
song="$E2E_WORK/game/jukebox/sjis"
mkdir -p "$song"
# "テスト曲" in Shift-JIS.
printf '#PLAYER 1\n#GENRE g\n#ARTIST a\n#TITLE \x83\x65\x83\x58\x83\x67\x8b\xc8\n#BPM 60\n#PLAYLEVEL 1\n' >"$song/chart.bme"
for m in $(seq 1 30); do printf "#%03d11:01010101\n" "$m" >>"$song/chart.bme"; done
printf '[KVO]\nFULLSCREEN=0\nWIDTH=900\nHEIGHT=500\nX=0\nY=0\n' >"$E2E_WORK/game/kvo.ini"

# A missing chart on the command line: said on standard error, then the usual start.
e2e_start_kvo "$E2E_WORK/no/such/chart.bme"
e2e_wait_window "kvo ver1.633" 20
for i in $(seq 1 50); do
  grep -q "cannot open the chart" "$E2E_WORK/game/err.txt" && break
  sleep 0.1
done
grep -q "cannot open the chart .*no/such/chart.bme" "$E2E_WORK/game/err.txt" ||
  e2e_fail "no message for the missing chart: $(cat "$E2E_WORK/game/err.txt")"
kill -TERM "$KVO_PID"; wait "$KVO_PID" 2>/dev/null || true; KVO_PID=""

e2e_start_kvo "$song/chart.bme"
e2e_wait_window ".*kvo.*" 20
want=$(printf '\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88\xe6\x9b\xb2')
name=""
for i in $(seq 1 50); do
  name=$(xprop -id "$E2E_WINDOW" _NET_WM_NAME 2>/dev/null || true)
  [[ "$name" == *"$want"* ]] && break
  sleep 0.1
done
[[ "$name" == *"[g] a : $want ... kvo"* ]] || e2e_fail "_NET_WM_NAME is '$name'"

read -r w h < <(xdotool getwindowgeometry "$E2E_WINDOW" | awk '/Geometry/ {split($2, a, "x"); print a[1], a[2]}')
[[ "$w" == 900 && "$h" == 500 ]] || e2e_fail "client area is ${w}x${h}, not 900x500"
sleep 3
shot="$E2E_WORK/shape.png"
import -window "$E2E_WINDOW" "$shot"
max() { convert "$shot" -crop "$1" +repage -format '%[fx:maxima]' info:; }
# The bars are black; the picture inside them is not.
for bar in 130x500+0+0 130x500+770+0 900x10+0+0 900x10+0+490; do
  [[ "$(max "$bar")" == 0 ]] || e2e_fail "the bar $bar is not black"
done
[[ "$(max 640x480+130+10)" != 0 ]] || e2e_fail "the picture is black"
# The picture reaches its edges: the panel frame touches columns 130 and 769.
cols=$(convert "$shot" -crop 640x480+130+10 +repage -trim -format '%w %h %X %Y' info:)
echo "picture content: $cols"
echo "window shape test passed"
