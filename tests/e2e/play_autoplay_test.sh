#!/usr/bin/env bash
# A demo chart named on the command line is played at once under full
# autoplay (F1 three times) to its end: the play screen shows the lanes,
# the picture area and the panel while it runs, and the program ends after
# the results. Screenshots of the play are kept in the work folder. Run with
# --stats, it reports the play's frame rate and frame times at exit.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e_lib.sh"
e2e_setup "$1" "$2"
chart=${3:-demo/low_orbit/low_orbit_7k.bme}
[[ -f "$E2E_WORK/game/$chart" ]] || { echo "SKIP: no demo chart $chart"; exit 77; }
# Settings as the defaults have them, in a window, with the chart's own key
# style, pictures and the big combo counter.
printf '[KVO]\nFULLSCREEN=0\nGAMESTYLE=2\nBGA=1\nBACKGROUND=1\nCOMBOTYPE=1\nCOMBOSIZE=0\nSCRATCH=1\nSPEED1=2.0\nSPEED2=2.0\n' \
  >"$E2E_WORK/game/kvo.ini"
e2e_start_kvo --stats "$E2E_WORK/game/$chart"
e2e_wait_window ".*kvo.*" 20
# The chart is loaded: full autoplay once the play runs.
e2e_wait_state play 60
e2e_autoplay
# A picture every 5 s while the play lasts (at most eight).
shots=0
for i in $(seq 1 900); do
  [[ "$(e2e_state_now)" == play ]] || break
  kill -0 "$KVO_PID" 2>/dev/null || break
  if ((i % 50 == 0 && shots < 8)); then
    shots=$((shots + 1))
    e2e_screenshot "$E2E_WORK/play_$shots.png"
  fi
  sleep 0.1
done
((shots >= 2)) || e2e_fail "the play ended before two screenshots"
# The play screen's lane area (left of the picture window) is not blank.
colours=$(convert "$E2E_WORK/play_2.png" -crop 640x480+0+0 -format '%k' info:)
((colours > 50)) || e2e_fail "the play screen has only $colours colours"
# The results: any key leaves them, and the direct play ends the program.
e2e_wait_state result 60
e2e_key Return
e2e_wait_exit 30 || e2e_fail "kvo did not end after the results"
# The frame statistics: the play state with many frames, a positive rate and
# ordered percentiles.
play=$(grep '^{"state":"play",' "$E2E_WORK/game/err.txt" || true)
[[ -n "$play" ]] || e2e_fail "no play line in the frame statistics"
python3 - "$play" <<'PY' || e2e_fail "frame statistics out of order: $play"
import json, sys
s = json.loads(sys.argv[1])
assert s["id"] == 4 and s["frames"] > 100 and s["fps"] > 0, s
assert 0 < s["p50_ms"] <= s["p99_ms"] <= s["worst_ms"], s
PY
grep -q '^{"present":"' "$E2E_WORK/game/err.txt" || e2e_fail "no presentation way in the frame statistics"
echo "autoplay play test passed ($shots screenshots; $play)"
