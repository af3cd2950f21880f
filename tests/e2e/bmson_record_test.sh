#!/usr/bin/env bash
# A bmson chart plays in the real program as a BMS chart does: a ranked play
# ends in the results screen, the typed name goes into the chart's score
# record (extension KVB), and the record holds play count 1 and the ranking
# line (ranked_play_lib.sh plays it). 240 BPM at 240 pulses a beat: notes at
# measures 2 and 3, a background sound (x 0) at measure 6.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e_lib.sh"
source "$here/ranked_play_lib.sh"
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
   {"x": 1, "y": 1920}, {"x": 1, "y": 2400}, {"x": 1, "y": 2880}, {"x": 1, "y": 3360},
   {"x": 0, "y": 5760}]}]}
JSON
ranked_play_and_record "$song/dense.bmson" "$song/dense.KVB"
echo "bmson results and record test passed (score $RANKED_SCORE)"
