#!/usr/bin/env bash
# A ranked play of the real program ends in the results screen, the typed
# name goes into the chart's score record, and the record written holds play
# count 1 and the ranking line. The chart, beside the demo songs, has four
# notes 500 ms apart in one lane, pressed with Z (xdotool) at their times as
# the play's start is seen in the window title; on the VERYEASY gauge even
# four misses keep it above the clear line, so the play stays ranked however
# late the presses land on a loaded machine.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e_lib.sh"
e2e_setup "$1" "$2"
sound=$(ls "$E2E_WORK"/game/demo/*/kick.wav 2>/dev/null | head -n1 || true)
[[ -n "$sound" ]] || { echo "SKIP: no demo kick sound"; exit 77; }
song="$E2E_WORK/game/demo/records_e2e"
mkdir -p "$song"
cp "$sound" "$song/kick.wav"
{
  printf '#PLAYER 1\n#GENRE e2e\n#TITLE dense\n#ARTIST kvo\n#BPM 240\n#PLAYLEVEL 1\n#RANK 3\n#WAV01 kick.wav\n'
  printf '#00211:0101\n#00311:0101\n'
} >"$song/dense.bme"
printf '[KVO]\nFULLSCREEN=0\nGAMESTYLE=2\nBGA=0\nRANKING=0\nGAUGELEVEL=4\nNAME=\n' >"$E2E_WORK/game/kvo.ini"
e2e_start_kvo "$song/dense.bme"
e2e_wait_window ".*kvo.*" 20
# The play sets the title "[genre] artist : title ... kvo" as it starts.
started=""
for i in $(seq 1 600); do
  title=$(xdotool getwindowname "$E2E_WINDOW" 2>/dev/null || true)
  if [[ "$title" == "[e2e] kvo : dense ... kvo" ]]; then
    started=1
    break
  fi
  kill -0 "$KVO_PID" 2>/dev/null || e2e_fail "kvo ended before the play"
  sleep 0.02
done
[[ -n "$started" ]] || e2e_fail "the play did not start (title '$title')"
# Measure 0 starts one measure (1 s) in; the notes are at 3, 3.5, 4 and
# 4.5 s.
sleep 2.95
for i in 1 2 3 4; do
  xdotool key --window "$E2E_WINDOW" z
  sleep 0.49
done
# The results screen: wait for the play's end, take a picture, type a name.
sleep 5
e2e_screenshot "$E2E_WORK/results_before_name.png"
e2e_key k v o
sleep 0.5
e2e_screenshot "$E2E_WORK/results_name.png"
e2e_key Return
e2e_wait_exit 15 || e2e_fail "kvo did not end after the results"
record="$song/dense.KVE"
[[ -f "$record" ]] || e2e_fail "no score record was written"
sed 's/^/  record: /' "$record"
grep -qx 'PLAYCOUNT=1' "$record" || e2e_fail "the record's play count is not 1"
grep -Eq '^1=KVO :[0-9]{7}:[57]\.\.:4:' "$record" || e2e_fail "no ranking line for KVO with 4 notes"
# How well the presses landed depends on the machine's load; the line holds
# the four notes' judgements whatever they were.
line=$(grep -E '^1=' "$record")
score=$(echo "$line" | cut -d: -f2)
judged=$(echo "$line" | cut -d: -f5-10 | tr ':' '\n' | awk '{s += $1} END {print s}')
((judged >= 4)) || e2e_fail "the line counts $judged judgements for four notes"
[[ -z "$(ls -A "$song" | grep '\.tmp')" ]] || e2e_fail "a temporary file was left beside the record"
echo "results and record test passed (score $score)"
