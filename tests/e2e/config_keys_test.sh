#!/usr/bin/env bash
# From the title screen into the configuration screen with real key presses:
# GAUGE LEVEL goes from EASY to NORMAL and the first player's BTN1 is bound to
# Q in place of Z; leaving writes both to kvo.ini. Then a chart of 16th notes
# on BTN1's lane is played: presses of Z (no longer bound) leave its notes
# missed and the score where it was, presses of Q get them judged and the
# score moves.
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

# A key pressed and let go at once, as a quick finger does.
tap() {
  xdotool key --window "$E2E_WINDOW" "$1"
  sleep 0.12
}

e2e_start_kvo
e2e_wait_window "kvo ver1.633" 20
e2e_wait_state title
# The title's wheel: two items down from song select is the configuration.
# Each step turns the wheel over a few of its 50 ms looks, and the title
# says nothing of where it stands, so these waits are fixed ones.
for k in Down Down; do
  tap "$k"
  sleep 0.4
done
tap Return
e2e_wait_state config
e2e_screenshot "$E2E_WORK/config_general.png"
# MISC. page, GAUGE LEVEL: EASY -> NORMAL.
tap Right
tap Right
tap Down
tap Return
e2e_screenshot "$E2E_WORK/config_misc.png"
# GENERAL page, DEFINE KEYS (the last item), PLAYER1 KEYS, BTN1.
tap Left
tap Left
tap Up
tap Return
tap Right
tap Right
for i in 1 2 3 4; do tap Down; done
tap Return
tap q
e2e_screenshot "$E2E_WORK/config_keys_edit.png"
tap Escape  # edit mode
tap Escape  # key definition
tap Escape  # configuration: kvo.ini is written
e2e_wait_state title
grep -q '^GAUGELEVEL=1' "$game/kvo.ini" || e2e_fail "GAUGELEVEL is not 1: $(grep GAUGELEVEL "$game/kvo.ini")"
grep -q '^31=16 0 0 0 0 0 0 0 0 0' "$game/kvo.ini" || e2e_fail "BTN1 is not bound to Q: $(grep '^31=' "$game/kvo.ini")"
# Back on the title: cancel turns the wheel to the exit item (a fixed wait,
# as above), select ends.
tap Escape
sleep 1.5
tap Return
e2e_wait_exit 10 || e2e_fail "kvo did not end from the title's exit"
wait "$KVO_PID" || true
KVO_PID=""
grep -q '^GAUGELEVEL=1' "$game/kvo.ini" || e2e_fail "leaving the program lost GAUGELEVEL"

# The score line above the panel of the 640 x 480 picture, as a checksum: it
# changes only when a note is judged YELL, YeLL or SO.
score_sum() {
  convert "$1" -resize '640x480!' -crop 240x22+200+308 +repage -depth 8 rgb:- | md5sum | cut -d' ' -f1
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
e2e_wait_window ".*kvo.*" 20
# Timed from the play's start: its clock runs at most 750 ms after the
# probe, the first note is 2 s in and the last 18 s in, so both runs of
# presses fall among the notes however long the loading took.
e2e_wait_state play
sleep 1.5
hammer z 5 old
hammer q 6 new
[[ $(score_sum "$E2E_WORK/old_1.png") == $(score_sum "$E2E_WORK/old_5.png") ]] ||
  e2e_fail "the score moved while only Z (no longer bound) was pressed"
[[ $(score_sum "$E2E_WORK/old_5.png") != $(score_sum "$E2E_WORK/new_6.png") ]] ||
  e2e_fail "the score did not move while Q (the new binding) was pressed"
e2e_close
kill -TERM "$KVO_PID" 2>/dev/null || true
echo "configuration keys test passed"
