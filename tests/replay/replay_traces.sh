#!/usr/bin/env bash
# A replay replays: each case plays a demo chart with scripted presses in
# record mode, then plays its replay back with another seed of the game's
# generator, and the two kvo-trace traces must agree: every judgement (lane,
# name, side, combo and raw score after it), every state change and the end
# counts, and the same sounds. Left out: the frame's time and
# position columns and the gauge. A replay keeps each press's chart position
# and judges it there, but a position spans more than one frame at most
# tempos, so the replayed press may be taken one frame earlier or later (and
# so before or after a miss of another lane in that frame: judgements are
# compared as a sorted list); the empty-gauge penalty counts frames, so the
# gauge may then differ by a step.
# A replayed play is never saved, so the end line's "saved" is left out too.
# Usage: replay_traces.sh KVO_TRACE GAME_DIR PRESS_DIR
set -uo pipefail
tool=$1
demo=$2/demo
presses=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$demo"/. "$work"/
failed=0
# Judgements sorted, state and end lines in order, without the frame's
# columns and the gauge; then the sounds as a sorted list of slots and kinds.
comparable() {
  local trace
  trace=$(cat)
  grep '^judge' <<<"$trace" | awk '{ print $1, $4, $5, $6, $7, $8, $9, $12, $13 }' | sort
  grep -v '^sound\|^judge' <<<"$trace" | awk '{
    if ($1 == "state") { print $1, $3, $4, $5, $6 }
    else if ($1 == "mine") { print $1, $4, $5, $6, $7, $8 }
    else if ($1 == "end") { line = $0; sub(/ gauge -?[0-9]+/, "", line); sub(/ saved [0-9]+/, "", line); print line }
    else print }'
  grep '^sound' <<<"$trace" | cut -d' ' -f1,4- | sort
}
run_case() {
  local name=$1 chart=$2 press=$3
  shift 3
  rm -f "${chart%.*}".RR?
  if ! "$tool" --record-replay --presses "$presses/$press" "$@" "$chart" >"$work/$name.rec" 2>"$work/$name.err"; then
    echo "FAIL $name: recording failed: $(cat "$work/$name.err")"
    failed=1
    return
  fi
  if ! "$tool" --play-replay --seed 4242 "$chart" >"$work/$name.play" 2>"$work/$name.err"; then
    echo "FAIL $name: play-back failed: $(cat "$work/$name.err")"
    failed=1
    return
  fi
  local judged
  judged=$(grep -c '^judge' "$work/$name.rec")
  if [[ $judged -lt 3 ]]; then
    echo "FAIL $name: only $judged judgements recorded"
    failed=1
  fi
  if ! diff -u <(comparable <"$work/$name.rec") <(comparable <"$work/$name.play") >"$work/$name.diff"; then
    echo "FAIL $name: the replay's trace differs"
    head -30 "$work/$name.diff"
    failed=1
  fi
}
run_case single_7k "$work/low_orbit/low_orbit_7k.bme" low_orbit_7k.presses
run_case single_5k_hard "$work/neon_steps/neon_steps_5k.bms" neon_steps_5k.presses --gauge-level 3
run_case random_lanes_5d "$work/low_orbit/low_orbit_7k.bme" low_orbit_7k.presses --note 2 --modifier 3=2
run_case hidden_modifiers "$work/low_orbit/low_orbit_7k.bme" low_orbit_7k.presses --note 4 --modifier 0=1 \
  --modifier 2=2 --modifier 4=1 --modifier 7=3 --modifier 3=1
run_case long_notes "$work/neon_steps/neon_steps_7k.bml" low_orbit_7k.presses --note 1
run_case double "$work/yoake/yoake_dp.bme" low_orbit_7k.presses --note 2
run_case abandoned "$work/yoake/yoake_7k.bme" cancel.presses
# Landmines: the replay sets off the mines the recorded presses set off.
cp "$presses/../../chart/fixtures/landmines.bme" "$work/"
run_case landmines "$work/landmines.bme" landmines.presses
[[ $failed -eq 0 ]] && echo "every replay's trace matches its recording"
exit $failed
