#!/usr/bin/env bash
# Presses are judged at their own moments, not at the frame that reads them:
# a press list holding every note of a demo chart at the moment autoplay hits
# it, played at 30 frames a second (33 ms frames), judges every note YELL,
# as it does at 1000 frames a second, even with the narrow windows of the
# "neurasthenia" modifier (YELL within 5 ms), where a press judged at its
# frame would be up to 33 ms off. Taps of 5 ms are never lost.
#   frame_rate_presses_test.sh KVO_TRACE GAME_DIR
set -euo pipefail
trace=$1
chart="$2/demo/neon_steps/neon_steps_5k.bms"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$trace" --autoplay "$chart" >"$work/auto.trace"
# judge TIME POSITION LANE JUDGEMENT ...: a 5 ms tap at every judged note.
awk '$1 == "judge" { print $4, $2, "press"; print $4, $2 + 5, "release" }' "$work/auto.trace" |
  sort -k2,2n -s >"$work/presses"
notes=$(grep -c '^judge' "$work/auto.trace")
((notes > 40)) || { echo "FAIL: the autoplay judged only $notes notes"; exit 1; }

for frame in 1 33; do
  "$trace" --modifier 18=1 --presses "$work/presses" --frame-ms "$frame" "$chart" >"$work/f$frame.trace"
  judged=$(grep -c '^judge' "$work/f$frame.trace" || true)
  yell=$(awk '$1 == "judge" && $5 == "YELL"' "$work/f$frame.trace" | wc -l)
  echo "frames of $frame ms: $judged of $notes notes judged, $yell YELL"
  [[ "$judged" == "$notes" ]] || { echo "FAIL: presses were lost at $frame ms frames"; exit 1; }
  [[ "$yell" == "$notes" ]] || {
    echo "FAIL: not every press judged YELL at $frame ms frames:"
    awk '$1 == "judge" && $5 != "YELL"' "$work/f$frame.trace" | head -5
    exit 1
  }
done
echo "frame rate presses test passed"
