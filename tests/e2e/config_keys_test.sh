#!/usr/bin/env bash
# From the title screen into the configuration screen with real key presses:
# GAUGE LEVEL goes from EASY to NORMAL and the first player's BTN1 is bound to
# Q in place of Z; leaving writes both to kvo.ini. Then a chart of 16th notes
# on BTN1's lane is played: presses of Z (no longer bound) leave its notes
# missed, presses of Q get them judged.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e_lib.sh"
e2e_setup "$1" "$2"
game="$E2E_WORK/game"

# Eight measures of 16th notes on lane 1 at 120 BPM after an empty measure:
# one note every 125 ms from 2 s to 18 s.
mkdir -p "$game/keys/sixteenths"
{
  printf '#PLAYER 1\n#TITLE sixteenths\n#ARTIST kvo\n#BPM 120\n#PLAYLEVEL 1\n#RANK 3\n#TOTAL 400\n'
  for m in 1 2 3 4 5 6 7 8; do printf '#%03d11:%s\n' "$m" "$(printf '01%.0s' $(seq 16))"; done
} >"$game/keys/sixteenths/sixteenths.bme"
printf '[KVO]\nFULLSCREEN=0\nGAMESTYLE=1\nPANEL=0\nCOMBOTYPE=1\n' >"$game/kvo.ini"

# A key held long enough for a frame to see it.
hold() {
  xdotool keydown --window "$E2E_WINDOW" "$1"
  sleep 0.08
  xdotool keyup --window "$E2E_WINDOW" "$1"
  sleep 0.12
}

e2e_start_kvo
e2e_wait_window "Lumitone ver1.633" 20
sleep 2
# The title's wheel: two items down from song select is the configuration.
for k in Down Down; do
  hold "$k"
  sleep 0.4
done
hold Return
sleep 1
e2e_screenshot "$E2E_WORK/config_general.png"
# MISC. page, GAUGE LEVEL: EASY -> NORMAL.
hold Right
hold Right
hold Down
hold Return
e2e_screenshot "$E2E_WORK/config_misc.png"
# GENERAL page, DEFINE KEYS (the last item), PLAYER1 KEYS, BTN1.
hold Left
hold Left
hold Up
hold Return
hold Right
hold Right
for i in 1 2 3 4; do hold Down; done
hold Return
hold q
e2e_screenshot "$E2E_WORK/config_keys_edit.png"
hold Escape  # edit mode
hold Escape  # key definition
hold Escape  # configuration: kvo.ini is written
sleep 0.5
grep -q '^GAUGELEVEL=1' "$game/kvo.ini" || e2e_fail "GAUGELEVEL is not 1: $(grep GAUGELEVEL "$game/kvo.ini")"
grep -q '^31=16 0 0 0 0 0 0 0 0 0' "$game/kvo.ini" || e2e_fail "BTN1 is not bound to Q: $(grep '^31=' "$game/kvo.ini")"
# Back on the title: cancel turns the wheel to the exit item, select ends.
hold Escape
sleep 1.5
hold Return
e2e_wait_exit 10 || e2e_fail "kvo did not end from the title's exit"
wait "$KVO_PID" || true
KVO_PID=""
grep -q '^GAUGELEVEL=1' "$game/kvo.ini" || e2e_fail "leaving the program lost GAUGELEVEL"

# Pixels of the judgement words that only a pressed note gets (YELL gold,
# YeLL yellow, SO.. green) in the judgement band of the 640 x 480 picture.
judged_pixels() {
  convert "$1" -resize '640x480!' -crop 320x50+0+325 +repage -depth 8 txt:- |
    awk -F'[#() ]+' 'NR > 1 {
      split("FFAA14 FFF35C 45E06A", want, " ");
      hex = $0; sub(/.*#/, "", hex); hex = substr(hex, 1, 6);
      r = strtonum("0x" substr(hex, 1, 2)); g = strtonum("0x" substr(hex, 3, 2)); b = strtonum("0x" substr(hex, 5, 2));
      for (i = 1; i <= 3; i++) {
        wr = strtonum("0x" substr(want[i], 1, 2)); wg = strtonum("0x" substr(want[i], 3, 2)); wb = strtonum("0x" substr(want[i], 5, 2));
        if ((r - wr) ^ 2 < 576 && (g - wg) ^ 2 < 576 && (b - wb) ^ 2 < 576) { n++; break }
      }
    } END { print n + 0 }'
}

# Presses every 40 ms for `seconds`, a window screenshot every second.
hammer() {
  local key=$1 seconds=$2 prefix=$3 s i
  for s in $(seq 1 "$seconds"); do
    for i in $(seq 1 12); do
      xdotool keydown --window "$E2E_WINDOW" "$key"
      sleep 0.02
      xdotool keyup --window "$E2E_WINDOW" "$key"
      sleep 0.02
    done
    import -window "$E2E_WINDOW" "$E2E_WORK/${prefix}_$s.png"
  done
}

e2e_start_kvo "$game/keys/sixteenths/sixteenths.bme"
e2e_wait_window ".*Lumitone.*" 20
sleep 3
hammer z 5 old
hammer q 6 new
old=0
new=0
for f in "$E2E_WORK"/old_*.png; do old=$((old + $(judged_pixels "$f"))); done
for f in "$E2E_WORK"/new_*.png; do new=$((new + $(judged_pixels "$f"))); done
echo "judged-word pixels: $old with Z, $new with Q"
((old < 20)) || e2e_fail "presses of Z (no longer bound) judged notes ($old pixels)"
((new > 100)) || e2e_fail "presses of Q (the new binding) judged no note ($new pixels)"
e2e_close
kill -TERM "$KVO_PID" 2>/dev/null || true
echo "configuration keys test passed"
