#!/usr/bin/env bash
# Tempo gimmicks play through: in a chart that jumps to 9,990,400 BPM for a
# fraction of a measure and crawls at 0.244 BPM for another, with stops next
# to the changes, autoplay hits every note at the time the chart gives it
# (kvo-chart's timeMs, within 3 ms) and the play ends after the last note.
#   extreme_tempo_test.sh KVO_TRACE KVO_CHART CHART
set -euo pipefail
trace=$1 chart_tool=$2 chart=$3
python3 - "$trace" "$chart_tool" "$chart" <<'PY'
import json, subprocess, sys
trace, tool, chart = sys.argv[1:]
d = json.loads(subprocess.run([tool, chart], check=True, capture_output=True, text=True).stdout)
want = sorted(e["timeMs"] for e in d["events"] if e["isNote"])
lines = subprocess.run([trace, "--autoplay", chart], check=True, capture_output=True, text=True).stdout.splitlines()
judged = [l.split() for l in lines if l.startswith("judge ")]
states = [l.split() for l in lines if l.startswith("state ")]
if len(judged) != len(want):
    sys.exit(f"FAIL: {len(judged)} of {len(want)} notes judged")
bad = [j for j in judged if j[4] != "YELL"]
if bad:
    sys.exit(f"FAIL: notes not hit: {bad[:3]}")
offset = int(judged[0][1]) - want[0]
worst = max(abs(int(j[1]) - offset - w) for j, w in zip(judged, want))
print(f"{len(want)} notes, worst timing error {worst:.2f} ms")
if worst > 3:
    sys.exit("FAIL: a note was hit away from its time")
end = int(states[-1][1])
last = int(judged[-1][1])
if not last < end <= last + 2000 + 1000:
    sys.exit(f"FAIL: the play ended at {end} ms, the last note at {last} ms")
print("extreme tempo test passed")
PY
