#!/usr/bin/env bash
# A ranked play of the real program ends in the results screen, the typed
# name goes into the chart's score record, and the record written holds play
# count 1 and the ranking line (ranked_play_lib.sh plays it). The chart sits
# beside the demo songs: 240 BPM, notes at measures 2 and 3, a background
# sound at measure 6.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e_lib.sh"
source "$here/ranked_play_lib.sh"
e2e_setup "$1" "$2"
sound=$(ls "$E2E_WORK"/game/demo/*/kick.wav 2>/dev/null | head -n1 || true)
[[ -n "$sound" ]] || { echo "SKIP: no demo kick sound"; exit 77; }
song="$E2E_WORK/game/demo/records_e2e"
mkdir -p "$song"
cp "$sound" "$song/kick.wav"
{
  printf '#PLAYER 1\n#GENRE e2e\n#TITLE dense\n#ARTIST kvo\n#BPM 240\n#PLAYLEVEL 1\n#RANK 3\n#WAV01 kick.wav\n'
  printf '#00211:0101\n#00311:0101\n#00601:01\n'
} >"$song/dense.bme"
ranked_play_and_record "$song/dense.bme" "$song/dense.KVE"
echo "results and record test passed (score $RANKED_SCORE)"
