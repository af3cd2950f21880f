#!/usr/bin/env bash
# A play of a chart with a Shift-JIS title names the window in UTF-8 for the
# window manager (_NET_WM_NAME). In a 1000 x 600 window each [KVO] SCALING
# places the 640 x 480 picture as it says: 0 the largest 4:3 rectangle
# (800 x 600 at 100, 0), 1 whole multiples (1:1 at 180, 60), 2 the whole
# window; the rest black. Full screen on a bare X server (no window manager
# resizes anything) covers the display, 1024 x 768 and 1920 x 1080, and
# shows the whole picture scaled in each scaling.
# A chart path that does not open is reported on standard error.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e_lib.sh"
e2e_setup "$1" "$2"
# A chart titled "テスト曲" in Shift-JIS, in the game folder's copy.
make_song() {
  song="$E2E_WORK/game/jukebox/sjis"
  mkdir -p "$song"
  printf '#PLAYER 1\n#GENRE g\n#ARTIST a\n#TITLE \x83\x65\x83\x58\x83\x67\x8b\xc8\n#BPM 60\n#PLAYLEVEL 1\n' >"$song/chart.bme"
  for m in $(seq 1 30); do printf "#%03d11:01010101\n" "$m" >>"$song/chart.bme"; done
}
make_song
settings() { printf '[KVO]\nFULLSCREEN=%s\nWIDTH=1000\nHEIGHT=600\nX=0\nY=0\nSCALING=%s\n' "$1" "$2" >"$E2E_WORK/game/kvo.ini"; }
stop_kvo() { kill -TERM "$KVO_PID"; wait "$KVO_PID" 2>/dev/null || true; KVO_PID=""; }

# A missing chart on the command line: said on standard error, then the usual start.
settings 0 0
e2e_start_kvo "$E2E_WORK/no/such/chart.bme"
e2e_wait_window "kvo ver1.633" 20
for i in $(seq 1 50); do
  grep -q "cannot open the chart" "$E2E_WORK/game/err.txt" && break
  sleep 0.1
done
grep -q "cannot open the chart .*no/such/chart.bme" "$E2E_WORK/game/err.txt" ||
  e2e_fail "no message for the missing chart: $(cat "$E2E_WORK/game/err.txt")"
stop_kvo

# Brightest value in a region of the shot ("WxH+X+Y"); 0 when all black.
max() { convert "$1" -crop "$2" +repage -format '%[fx:maxima]' info:; }
# The drawn part of a region: "w h x y" of what is not black in it.
content() { convert "$1" -crop "$2" +repage -bordercolor black -border 1 -trim -format '%w %h %X %Y\n' info:; }
geometry() {
  xdotool getwindowgeometry "$E2E_WINDOW" |
    awk '/Position/ {split($2, p, ","); x = p[1]; y = p[2]} /Geometry/ {split($2, a, "x"); w = a[1]; h = a[2]} END {print w, h, x + 0, y + 0}'
}
# What the play screen draws at 1:1, in picture pixels (from the whole-multiples run).
ref=""
# Checks a shot: everything around the picture's rectangle "w h x y" is black,
# and what is drawn inside it is the 1:1 picture's drawing scaled by w / 640
# and h / 480 (to within 3 picture pixels): scaled, not cropped or shifted.
check_picture() {
  local shot=$1 outw=$2 outh=$3 w=$4 h=$5 x=$6 y=$7
  local cw ch cx cy
  read -r cw ch cx cy < <(content "$shot" "${w}x${h}+${x}+${y}")
  cx=$((cx - 1)) cy=$((cy - 1))
  local box
  box=$(awk -v cw="$cw" -v ch="$ch" -v cx="$cx" -v cy="$cy" -v w="$w" -v h="$h" \
    'BEGIN {sx = w / 640; sy = h / 480; printf "%d %d %d %d", cw / sx + 0.5, ch / sy + 0.5, cx / sx + 0.5, cy / sy + 0.5}')
  echo "$shot: picture ${w}x${h}+${x}+${y}, drawn ${cw}x${ch}+${cx}+${cy}, at 1:1 $box"
  ((x == 0)) || [[ "$(max "$shot" "${x}x${outh}+0+0")" == 0 ]] || e2e_fail "$shot: the left bar is not black"
  ((x == 0)) || [[ "$(max "$shot" "${x}x${outh}+$((x + w))+0")" == 0 ]] || e2e_fail "$shot: the right bar is not black"
  ((y == 0)) || [[ "$(max "$shot" "${outw}x${y}+0+0")" == 0 ]] || e2e_fail "$shot: the top bar is not black"
  ((y == 0)) || [[ "$(max "$shot" "${outw}x${y}+0+$((y + h))")" == 0 ]] || e2e_fail "$shot: the bottom bar is not black"
  if [[ -z "$ref" ]]; then
    ref=$box
    read -r cw ch _ _ <<<"$box"
    ((cw > 320 && ch > 400)) || e2e_fail "$shot: the play screen draws only ${cw}x${ch}"
    return 0
  fi
  local a b i
  read -r -a a <<<"$ref"
  read -r -a b <<<"$box"
  for i in 0 1 2 3; do
    ((a[i] - b[i] <= 3 && b[i] - a[i] <= 3)) || e2e_fail "$shot: drawn $box at 1:1, the 1:1 picture draws $ref"
  done
}

# The window title, then the shape in each scaling.
want=$(printf '\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88\xe6\x9b\xb2')
for case in "1 640 480 180 60" "0 800 600 100 0" "2 1000 600 0 0"; do
  read -r mode w h x y <<<"$case"
  settings 0 "$mode"
  e2e_start_kvo "$song/chart.bme"
  e2e_wait_window ".*kvo.*" 20
  if [[ "$mode" == 1 ]]; then
    name=""
    for i in $(seq 1 50); do
      name=$(xprop -id "$E2E_WINDOW" _NET_WM_NAME 2>/dev/null || true)
      [[ "$name" == *"$want"* ]] && break
      sleep 0.1
    done
    [[ "$name" == *"[g] a : $want ... kvo"* ]] || e2e_fail "_NET_WM_NAME is '$name'"
  fi
  read -r ww wh _ _ < <(geometry)
  [[ "$ww" == 1000 && "$wh" == 600 ]] || e2e_fail "client area is ${ww}x${wh}, not 1000x600"
  sleep 3
  shot="$E2E_WORK/window-scaling-$mode.png"
  import -window "$E2E_WINDOW" "$shot"
  check_picture "$shot" 1000 600 "$w" "$h" "$x" "$y"
  stop_kvo
done

# Full screen on a bare server: the window itself covers the display and
# the picture is scaled into it as the scaling says. On 1024 x 768 fit fills
# the screen; on 1920 x 1080 fit is 1440 x 1080 with bars, whole multiples
# 2x, stretch the whole screen.
fullscreen() {
  local screen=$1 mode=$2 w=$3 h=$4 x=$5 y=$6 sw sh
  read -r sw sh <<<"${screen//x/ }"
  settings 1 "$mode"
  e2e_start_kvo "$song/chart.bme"
  e2e_wait_window ".*kvo.*" 20
  read -r ww wh wx wy < <(geometry)
  [[ "$ww $wh $wx $wy" == "$sw $sh 0 0" ]] || e2e_fail "full-screen window is ${ww}x${wh}+${wx}+${wy}, not ${screen}"
  sleep 3
  shot="$E2E_WORK/fullscreen-$screen-scaling-$mode.png"
  e2e_screenshot "$shot"
  check_picture "$shot" "$sw" "$sh" "$w" "$h" "$x" "$y"
  stop_kvo
}
fullscreen 1024x768 0 1024 768 0 0

# The same on a 1920 x 1080 server of its own (the shots stay in the first
# work folder's "hd" folder).
kill -TERM "$E2E_XVFB_PID"
wait "$E2E_XVFB_PID" 2>/dev/null || true
E2E_XVFB_PID=""
E2E_SCREEN=1920x1080x24 e2e_setup "$1" "$2/hd"
make_song
for case in "0 1440 1080 240 0" "1 1280 960 320 60" "2 1920 1080 0 0"; do
  read -r mode w h x y <<<"$case"
  fullscreen 1920x1080 "$mode" "$w" "$h" "$x" "$y"
done
echo "window shape test passed"
