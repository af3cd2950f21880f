# The ranked play both record tests share, sourced after e2e_lib.sh and
# e2e_setup: a chart of four notes 500 ms apart in lane 1 (at 3, 3.5, 4 and
# 4.5 s of the play's clock) and a background sound near its end, played in a
# window on the VERYEASY gauge, where even four misses keep the play ranked.
#   ranked_play_and_record <chart file> <record file>
# starts kvo on the chart, presses Z at the notes' times as far as the wall
# clock can tell, types the name KVO on the results screen and checks the
# record: play count 1, a ranking line for KVO counting four judgements, no
# temporary file left. How well the presses land depends on the machine's
# load; nothing checked does.
ranked_play_and_record() {
  local chart=$1 record=$2 i
  printf '[KVO]\nFULLSCREEN=0\nGAMESTYLE=2\nBGA=0\nRANKING=0\nGAUGELEVEL=4\nNAME=\n' >"$E2E_WORK/game/kvo.ini"
  e2e_start_kvo "$chart"
  e2e_wait_window ".*kvo.*" 30
  # The play state's first frame has loaded the chart's sounds; its clock
  # starts at most 750 ms after that frame began.
  e2e_wait_state play 60
  sleep 2.7
  # A press is only sent while the play runs: the background sound 3 s after
  # the last note keeps late presses out of the results screen's name.
  for i in 1 2 3 4; do
    [[ "$(e2e_state_now)" == play ]] || break
    xdotool key --window "$E2E_WINDOW" z
    sleep 0.5
  done
  e2e_wait_state result 60
  e2e_screenshot "$E2E_WORK/results_before_name.png"
  e2e_key k v o
  e2e_screenshot "$E2E_WORK/results_name.png"
  e2e_key Return
  e2e_wait_exit 30 || e2e_fail "kvo did not end after the results"
  [[ -f "$record" ]] || e2e_fail "no score record was written"
  sed 's/^/  record: /' "$record"
  grep -qx 'PLAYCOUNT=1' "$record" || e2e_fail "the record's play count is not 1"
  grep -Eq '^1=KVO :[0-9]{7}:[57]\.\.:4:' "$record" || e2e_fail "no ranking line for KVO with 4 notes"
  # The line holds the four notes' judgements, whatever they were.
  local line judged
  line=$(grep -E '^1=' "$record")
  RANKED_SCORE=$(echo "$line" | cut -d: -f2)
  judged=$(echo "$line" | cut -d: -f5-10 | tr ':' '\n' | awk '{s += $1} END {print s}')
  ((judged >= 4)) || e2e_fail "the line counts $judged judgements for four notes"
  [[ -z "$(ls -A "$(dirname "$record")" | grep '\.tmp')" ]] || e2e_fail "a temporary file was left beside the record"
}
