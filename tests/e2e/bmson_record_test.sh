#!/usr/bin/env bash
# A bmson chart plays in the real program as a BMS chart does: a ranked play
# ends in the results screen, the typed name goes into the chart's score
# record (extension KVB), and the record holds play count 1 and the ranking
# line. Four notes 500 ms apart in lane 1 (240 BPM, two measures of lead-in),
# pressed with Z (xdotool) at their times as the play's start is seen in the
# window title; the VERYEASY gauge keeps even four misses ranked.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e_lib.sh"
e2e_setup "$1" "$2"
sound=$(ls "$E2E_WORK"/game/demo/*/kick.wav 2>/dev/null | head -n1 || true)
[[ -n "$sound" ]] || { echo "SKIP: no demo kick sound"; exit 77; }
song="$E2E_WORK/game/demo/bmson_e2e"
mkdir -p "$song"
cp "$sound" "$song/kick.wav"
cat >"$song/dense.bmson" <<'JSON'
{"version": "1.0.0",
 "info": {"title": "dense", "artist": "kvo", "genre": "e2e", "mode_hint": "beat-7k", "level": 1,
          "init_bpm": 240, "judge_rank": 100, "resolution": 240},
 "sound_channels": [{"name": "kick.wav", "notes": [
   {"x": 1, "y": 1920}, {"x": 1, "y": 2400}, {"x": 1, "y": 2880}, {"x": 1, "y": 3360}]}]}
JSON
printf '[KVO]\nFULLSCREEN=0\nGAMESTYLE=2\nBGA=0\nRANKING=0\nGAUGELEVEL=4\nNAME=\n' >"$E2E_WORK/game/kvo.ini"
e2e_start_kvo "$song/dense.bmson"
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
record="$song/dense.KVB"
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
[[ -z "$(ls "$song" | grep '\.tmp')" ]] || e2e_fail "a temporary file was left beside the record"
echo "bmson results and record test passed (score $score)"
