#!/usr/bin/env bash
# Real key presses through an X server reach the SDL backend as the scan codes
# and actions the bindings expect. Starts its own Xvfb on a free display and
# stops it at the end; exits 77 (skipped) when Xvfb or xdotool is missing.
set -u
probe=${1:?usage: input_probe_test.sh <input probe program>}
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || { echo "Xvfb or xdotool missing"; exit 77; }

work=$(mktemp -d)
xvfb_pid=""
probe_pid=""
cleanup() {
  [[ -n $probe_pid ]] && kill "$probe_pid" 2>/dev/null && wait "$probe_pid" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number to the given fd, so
# tests running side by side never race for one.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 200); do
  [[ -s $work/display ]] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.05
done
[[ -s $work/display ]] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
for _ in $(seq 100); do
  xdotool getmouselocation >/dev/null 2>&1 && break
  sleep 0.05
done

# SDL's desktop-bus and X libraries keep some allocations until exit.
printf 'leak:libdbus\nleak:libX11\nleak:libxcb\n' >"$work/lsan.supp"
LSAN_OPTIONS="suppressions=$work/lsan.supp:${LSAN_OPTIONS:-}" SDL_AUDIODRIVER=dummy "$probe" 30 >"$work/out" 2>"$work/err" &
probe_pid=$!
for _ in $(seq 200); do
  grep -q '^ready$' "$work/out" 2>/dev/null && break
  sleep 0.05
done
grep -q '^ready$' "$work/out" || { echo "probe did not start"; cat "$work/err"; exit 1; }
window=$(timeout 10 xdotool search --sync --name 'kvo input probe' | head -n1)
[[ -n $window ]] || { echo "probe window not found"; exit 1; }
# No window manager: give the window the keyboard focus by hand.
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
sleep 0.3

# keysym (or X key code for modifiers, which xdotool would otherwise press
# together with the left-hand key of the same modifier) | lines the probe
# must print for it
cases=(
  "Return|key 28|action 6"
  "Left|key 203|action 0"
  "Right|key 205|action 1"
  "Up|key 200|action 2"
  "Down|key 208|action 3"
  "Prior|key 201|action 4"
  "Next|key 209|action 5"
  "37|key 29|action 8"
  "105|key 157|action 47"
  "108|key 184|action 46"
  "50|key 42|action 29"
  "62|key 54|action 37"
  "z|key 44|action 30"
  "v|key 47|action 36"
  "m|key 50|action 38"
  "slash|key 53|action 44"
  "F1|key 59|action 23"
  "F12|key 88|action 24"
  "0|key 11|action 14"
  "F5|key 63|action 10"
  "87|key 79"
  "KP_Subtract|key 74"
  "KP_Enter|key 156"
  "KP_Divide|key 181"
  "Home|key 199"
  "End|key 207"
  "Insert|key 210"
  "Delete|key 211"
  "133|key 219"
  "134|key 220"
  "64|key 56|action 9"
  "135|key 221"
)
expected=()
for c in "${cases[@]}"; do
  IFS='|' read -r keysym rest <<<"$c"
  xdotool keydown "$keysym"
  sleep 0.12
  xdotool keyup "$keysym"
  sleep 0.08
  IFS='|' read -ra lines <<<"$rest"
  expected+=("${lines[@]}")
done
# A key held through several polls is one press.
xdotool keydown Return; sleep 0.3; xdotool keyup Return; sleep 0.08
expected+=("key 28" "action 6")
xdotool keydown Escape; sleep 0.12; xdotool keyup Escape
expected+=("key 1" "action 7")

for _ in $(seq 100); do
  kill -0 "$probe_pid" 2>/dev/null || break
  sleep 0.05
done
wait "$probe_pid"
status=$?
probe_pid=""

printf '%s\n' "${expected[@]}" >"$work/expected"
grep -v '^ready$' "$work/out" >"$work/actual"
if [[ $status -ne 0 ]] || ! diff -u "$work/expected" "$work/actual"; then
  echo "probe status $status"
  cat "$work/err"
  exit 1
fi
echo "all ${#cases[@]} keys seen as expected"
