#!/usr/bin/env bash
# The endless course on the real program: the title's wheel to course
# select, "ENDLESS COURSE" (the last entry, one up from the first), the demo
# jukebox chosen on the jukebox screen, three songs played to their end under
# full autoplay (F1 three times as each starts), then the run left from the
# fourth: its results, back to the endless selection and the course list,
# and Endless_log.txt lists the songs with their gauges and the totals.
# Every wait polls for a state or a file with a generous limit; screenshots
# are kept in the work folder.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e_lib.sh"
export LC_ALL=C  # the log holds the charts' own bytes (Shift_JIS titles)
e2e_setup "$1" "$2"
ls "$E2E_WORK"/game/demo/*/*.bm* >/dev/null 2>&1 || { echo "SKIP: no demo songs"; exit 77; }
printf '[KVO]\nFULLSCREEN=0\nGAMESTYLE=2\nBGA=0\n' >"$E2E_WORK/game/kvo.ini"
log="$E2E_WORK/game/Endless_log.txt"
main_title="kvo ver1.633"

# A key pressed and let go at once, as a quick finger does.
tap() {
  # The window may be gone by now (the exit item).
  xdotool key --window "$E2E_WINDOW" "$1" 2>/dev/null || true
  sleep 0.15
}
alive() { kill -0 "$KVO_PID" 2>/dev/null || e2e_fail "kvo ended $1"; }
window_name() { e2e_window_name; }
poll() { e2e_poll "$@"; }
log_lines() { [[ -f "$log" ]] && (($(grep -ac '^ *[0-9]*/Lv\.' "$log") >= $1)); }
log_totals() { [[ -f "$log" ]] && grep -aq '^MISS :' "$log"; }
# A song's play runs (its chart loaded, past its stage picture): full
# autoplay.
song_autoplay() {
  e2e_wait_state endless-play 120
  [[ "$(window_name)" == *" ... kvo" ]] || e2e_fail "song $1 plays under the title '$(window_name)'"
  e2e_autoplay
}

e2e_start_kvo
e2e_wait_window "$main_title" 30
e2e_wait_state title
poll 30 e2e_screen_drawn || e2e_fail "the title screen was not drawn"
# The wheel's next item is the course select. The wheel turns over a few of
# its 50 ms steps and the title says nothing of where it stands, so this
# wait is a fixed one.
tap Down
sleep 0.5
tap Return
e2e_wait_state course-select
poll 30 test -d "$E2E_WORK/game/course" || e2e_fail "course select did not make the course folder"
e2e_screenshot "$E2E_WORK/1_course_list.png"
# An empty course folder: "Make a New Album", "Select 5 Muzix by Direct",
# "ENDLESS COURSE"; up from the first wraps to the last.
tap Up
e2e_screenshot "$E2E_WORK/2_endless_entry.png"
tap Return
e2e_screenshot "$E2E_WORK/3_jukebox_screen.png"
# The cursor opens on the current jukebox, the demo one.
tap Return
for n in 1 2 3; do
  song_autoplay "$n"
  poll 30 log_lines "$n" || e2e_fail "song $n is not in the log: $(cat "$log" 2>/dev/null)"
  e2e_screenshot "$E2E_WORK/4_song_$n.png"
  # The next song starts by itself when this one is over.
  e2e_wait_state endless-next 240
  poll 30 log_lines $((n + 1)) || e2e_fail "song $((n + 1)) did not follow song $n: $(cat "$log")"
done
# Leave the run from the fourth song: its results, then the jukebox screen.
song_autoplay 4
tap Escape
e2e_wait_state endless-result
poll 30 log_totals || true
e2e_screenshot "$E2E_WORK/5_endless_results.png"
# One key: a key too many would choose the jukebox again and start a new run.
tap Return
e2e_wait_state course-select
[[ "$(window_name)" == "$main_title" ]] || e2e_fail "the results did not end: $(window_name)"
log_totals || e2e_fail "the log has no totals after the results: $(cat "$log")"
e2e_screenshot "$E2E_WORK/6_back_to_jukebox.png"
tap Escape
e2e_screenshot "$E2E_WORK/7_course_list_again.png"
alive "after leaving the endless course"

# The log is UTF-8; a chart keeps its title in its own encoding (Shift-JIS
# unless the file is UTF-8), so titles are compared as UTF-8.
# The text is read whole before grep: under pipefail, grep -q leaving a pipe
# early fails its writer with SIGPIPE on a chart longer than the pipe holds.
single_player_chart() {
  local f text
  for f in "$E2E_WORK"/game/demo/*/*.bm[sel]; do
    grep -aqE $'^#PLAYER 1\r?$' "$f" || continue
    if iconv -f UTF-8 -t UTF-8 "$f" >/dev/null 2>&1; then text=$(<"$f"); else text=$(iconv -f CP932 -t UTF-8 "$f"); fi
    grep -aqF "#TITLE $1" <<<"$text" && return 0
  done
  return 1
}

# The log: its heading, four songs numbered in order, each started with a
# full gauge (a line shows the gauge its song started with), and the totals.
sed -n 2p "$log" | grep -aqx '> ENDLESS MODE PLAY LOG' || e2e_fail "no log heading: $(cat "$log")"
for n in 1 2 3 4; do
  line=$(grep -aE "^ *$n/Lv\." "$log" || true)
  [[ -n "$line" ]] || e2e_fail "song $n missing from the log: $(cat "$log")"
  [[ "$line" == *" ... 100%" ]] || e2e_fail "song $n did not start with a full gauge: $line"
done
(($(grep -ac '^ *[0-9]*/Lv\.' "$log") == 4)) || e2e_fail "the log lists other than four songs: $(cat "$log")"
while read -r line; do
  [[ "$line" =~ ^[0-9]+/Lv\.\ *[0-9]+\ +\[.*\]\ .*\ :\ .*\ \.\.\.\ [0-9]+%$ ]] || e2e_fail "a malformed log line: $line"
  # Charts of the demo jukebox with PLAYER 1 only.
  title=${line#* : }
  title=${title% ... *}
  single_player_chart "$title" || e2e_fail "not a single-player demo chart: $line"
done < <(grep -aE '^ *[0-9]+/Lv\.' "$log")
grep -aq '^Total Notes : [1-9]' "$log" || e2e_fail "no notes counted: $(cat "$log")"
# Autoplay takes every note as it comes (and judges none): no miss at all.
grep -aqx 'MISS :      0' "$log" || e2e_fail "notes were missed, autoplay did not take them: $(cat "$log")"
cat "$log"
tap Escape
e2e_wait_state title
echo "endless course test passed"
