#!/usr/bin/env bash
# The TIMING page with real key presses: the judge offset to +12 ms, the
# display offset to -5 ms, FAST/SLOW on and a lane cover of 20 %; the judge
# calibration is tapped 32 times with Z to the click and left without taking
# its mean, the display calibration's bar is shown and left; leaving the
# configuration writes the four keys to kvo.ini. Then a demo chart is played
# with lane keys pressed all through it, to its results. Screenshots of each
# step are kept in the work folder.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e_lib.sh"
e2e_setup "$1" "$2"
game="$E2E_WORK/game"
chart=demo/neon_steps/neon_steps_5k.bms
[[ -f "$game/$chart" ]] || { echo "SKIP: no demo chart $chart"; exit 77; }
printf '[KVO]\nFULLSCREEN=0\nGAMESTYLE=2\nBGA=1\nPANEL=0\nCOMBOTYPE=1\nGAUGELEVEL=4\n' >"$game/kvo.ini"

# A key pressed and let go at once, as a quick finger does.
tap() {
  xdotool key --window "$E2E_WINDOW" "$1"
  sleep 0.08
}
repeat() {
  local n=$1 key=$2 i
  for i in $(seq 1 "$n"); do tap "$key"; done
}
shot() { import -window "$E2E_WINDOW" "$E2E_WORK/$1.png"; }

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
tap Left  # TIMING, the last page
tap Return
repeat 12 Up
tap Return  # JUDGE OFFSET +12 ms
tap Down
tap Return
repeat 5 Down
tap Return  # DISPLAY OFFSET -5 ms
tap Down
tap Return  # FAST/SLOW ON
repeat 3 Down
tap Return
repeat 20 Up
tap Return  # LANE COVER 20.0 %
shot config_timing

# JUDGE CALIBRATION: 32 taps of Z every 500 ms from the first click (1 s
# after entry), timed against the wall clock so that they do not drift.
repeat 2 Down
tap Return
e2e_wait_state calibration
python3 - "$E2E_WINDOW" "$E2E_WORK/calibration_tapping.png" <<'EOF'
import subprocess, sys, time
window, shot = sys.argv[1], sys.argv[2]
start = time.monotonic()
for k in range(32):
    target = start + 1.0 + 0.5 * k
    time.sleep(max(0.0, target - time.monotonic()))
    subprocess.run(["xdotool", "key", "--window", window, "z"], check=True)
    if k == 12:
        subprocess.run(["import", "-window", window, shot], check=True)
EOF
shot calibration_measured
tap Escape  # left without taking the mean
e2e_wait_state config
# DISPLAY CALIBRATION: the bar, lit and dark.
tap Down
tap Return
e2e_wait_state calibration
repeat 3 Up
for i in 1 2 3 4 5 6; do
  shot "calibration_display_$i"
  sleep 0.09
done
tap Escape
e2e_wait_state config
shot config_after_calibration
tap Escape  # leaving the configuration writes kvo.ini
e2e_wait_state title
for kv in JUDGEOFFSET=12 DISPLAYOFFSET=-5 FASTSLOW=1 LANECOVER=200; do
  grep -qx "$kv" "$game/kvo.ini" || e2e_fail "kvo.ini lacks $kv: $(grep -E 'OFFSET|FASTSLOW|LANE' "$game/kvo.ini" | tr '\n' ' ')"
done
# Cancel turns the title's wheel to the exit item, select ends.
tap Escape
sleep 1.5
tap Return
e2e_wait_exit 10 || e2e_fail "kvo did not end from the title's exit"
wait "$KVO_PID" || true
KVO_PID=""

# The demo chart with the new settings, lane keys pressed all the way.
e2e_start_kvo "$game/$chart"
e2e_wait_window ".*kvo.*" 20
e2e_wait_state play
python3 - "$E2E_WINDOW" "$E2E_WORK" "$KVO_PID" "$E2E_PROBE" <<'EOF'
import os, random, subprocess, sys, time
window, work, pid, probe = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
lanes = ["z", "s", "x", "d", "c"]
rng = random.Random(22)
start = time.monotonic()
shots = 0

def playing():
    try:
        with open(probe) as f:
            return f.read().split()[-1] == "play"
    except (OSError, IndexError):
        return False

# Presses as long as the play lasts (the chart's 13 measures at 140 BPM take
# about 25 s; the limit only stops a play that never ends).
while playing() and time.monotonic() - start < 300:
    try:
        os.kill(pid, 0)
    except OSError:
        break
    subprocess.run(["xdotool", "key", "--window", window, rng.choice(lanes)])
    elapsed = time.monotonic() - start
    if shots < 6 and elapsed > 4 + 3 * shots:
        shots += 1
        subprocess.run(["import", "-window", window, f"{work}/play_{shots}.png"])
    time.sleep(0.03)
EOF
e2e_wait_state result
shot results
colours=$(convert "$E2E_WORK/play_2.png" -format '%k' info:)
((colours > 50)) || e2e_fail "the play screen has only $colours colours"
e2e_key Return
e2e_wait_exit 30 || e2e_fail "kvo did not end after the results"
echo "timing configuration test passed"
