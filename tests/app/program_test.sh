#!/usr/bin/env bash
# The real program without display or sound device: alone in an empty folder
# it ends with "BMS/BME not found." and writes kvo.ini with the defaults; with
# a song folder holding a chart it reaches the title screen and keeps running;
# a copy named kvo2 ends with the naming message.
set -euo pipefail
kvo=$1
work=$2
game=$3
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
unset DISPLAY WAYLAND_DISPLAY
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work/alone" "$work/songs" "$work/named"

# 1. Alone: no chart anywhere.
cp "$kvo" "$work/alone/kvo"
status=0
(cd "$work/alone" && timeout 20 ./kvo >out.txt 2>err.txt) || status=$?
[[ $status -eq 1 ]] || fail "alone: exit status $status, not 1"
grep -q "BMS/BME not found." "$work/alone/err.txt" || fail "alone: no 'BMS/BME not found.' in: $(cat "$work/alone/err.txt")"
[[ -f "$work/alone/kvo.ini" ]] || fail "alone: kvo.ini not written"
grep -q '^\[KVO\]' "$work/alone/kvo.ini" || fail "alone: kvo.ini has no [KVO] section"
grep -q '^SOUND=0' "$work/alone/kvo.ini" || fail "alone: kvo.ini lacks the default SOUND=0"
grep -q '^GAMESTYLE=' "$work/alone/kvo.ini" || fail "alone: kvo.ini lacks GAMESTYLE"

# 2. A copy of the game folder plus a song folder: the title state is reached,
# so the program is still running (an empty title frame) after the boot second.
cp -r "$game/." "$work/songs/"
rm -f "$work/songs/kvo.ini"
mkdir -p "$work/songs/jukebox/song"
printf '#PLAYER 1\n#TITLE probe\n#BPM 120\n#00111:01010101\n' >"$work/songs/jukebox/song/chart.bme"
(cd "$work/songs" && exec ./kvo >out.txt 2>err.txt) &
pid=$!
sleep 3
if ! kill -0 "$pid" 2>/dev/null; then
  wait "$pid" || true
  fail "songs: the program ended early: $(cat "$work/songs/err.txt")"
fi
kill -TERM "$pid"
wait "$pid" 2>/dev/null || true
if grep -q "BMS/BME not found." "$work/songs/err.txt"; then fail "songs: the chart was not found"; fi

# 3. Another name: the naming message, nothing else.
cp "$kvo" "$work/named/kvo2"
printf '[KVO]\nSOUND=2\n' >"$work/named/kvo.ini"
status=0
(cd "$work/named" && timeout 20 ./kvo2 >out.txt 2>err.txt) || status=$?
[[ $status -eq 1 ]] || fail "named: exit status $status, not 1"
grep -q "This program must be named KVO.EXE" "$work/named/err.txt" || fail "named: no naming message"
[[ "$(cat "$work/named/kvo.ini")" == $'[KVO]\nSOUND=2' ]] || fail "named: kvo.ini was changed"
[[ ! -e "$work/named/SCORE_FILES" ]] || fail "named: went on past the name check"
echo "program tests passed"
