#!/usr/bin/env bash
# Courses on the real program: the title's wheel to course select, a new
# album typed by name, two charts appended through song select (found by
# letter jumps), the album saved, then started (F1 three times as each stage
# starts, for autoplay) through to the course results and back to course
# select with the album listed and its play count in the course file. Every
# wait polls for what it waits for (a state, a file) with a generous limit.
# Screenshots are kept in the work folder.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e_lib.sh"
e2e_setup "$1" "$2"
sound=$(ls "$E2E_WORK"/game/demo/*/kick.wav 2>/dev/null | head -n1 || true)
[[ -n "$sound" ]] || { echo "SKIP: no demo kick sound"; exit 77; }
# Two short charts of their own titles, so the window title tells the stages
# apart.
for name in Quick Rapid; do
  song="$E2E_WORK/game/demo/${name,,}_e2e"
  mkdir -p "$song"
  cp "$sound" "$song/kick.wav"
  {
    printf '#PLAYER 1\n#GENRE e2e\n#TITLE %s e2e\n#ARTIST kvo\n#BPM 240\n#PLAYLEVEL 2\n#RANK 3\n#WAV01 kick.wav\n' "$name"
    printf '#00211:01010101\n#00311:01\n'
  } >"$song/${name:0:1}.bme"
done
printf '[KVO]\nFULLSCREEN=0\nGAMESTYLE=2\nBGA=0\n' >"$E2E_WORK/game/kvo.ini"

# A key pressed and let go at once, as a quick finger does.
tap() {
  # The window may be gone by now (the exit item).
  xdotool key --window "$E2E_WINDOW" "$1" 2>/dev/null || true
  sleep 0.15
}
# A stage has loaded its chart: full autoplay once it runs.
stage_autoplay() {
  e2e_wait_state course-play
  [[ "$(e2e_window_name)" == "[e2e] kvo : $1 e2e ... kvo" ]] || e2e_fail "the stage is not $1 (window: $(e2e_window_name))"
  e2e_autoplay
}

e2e_start_kvo
e2e_wait_window "kvo ver1.633" 30
e2e_wait_state title
e2e_poll 30 e2e_screen_drawn || e2e_fail "the title screen was not drawn"
# The wheel's next item is the course select. The wheel turns over a few of
# its 50 ms steps and the title says nothing of where it stands, so this
# wait is a fixed one.
tap Down
sleep 1
tap Return
e2e_wait_state course-select
e2e_poll 30 test -d "$E2E_WORK/game/course" || e2e_fail "course select did not make the course folder"
e2e_screenshot "$E2E_WORK/1_course_select.png"
# "Make a New Album" is the first entry of an empty list.
tap Return
tap e
tap 2
tap e
e2e_screenshot "$E2E_WORK/2_album_name.png"
tap Return
e2e_screenshot "$E2E_WORK/3_album_edit.png"
for letter in q r; do
  tap Right
  # Song select builds its list (and its cache) on the first visit. It is
  # a screen of the course select state, which the probe cannot tell apart,
  # so the moments it takes to open and close are fixed waits.
  e2e_poll 60 test -f "$E2E_WORK/game/demo/bmsCache.rst" || e2e_fail "song select did not list the demo jukebox"
  sleep 1.5
  tap $letter
  [[ $letter == q ]] && e2e_screenshot "$E2E_WORK/4_album_choose.png"
  tap Return
  sleep 1
done
e2e_screenshot "$E2E_WORK/5_album_two.png"
tap Return  # on "> DONE!": saves the album
album="$E2E_WORK/game/course/E2E.RCR"
e2e_poll 20 test -f "$album" || e2e_fail "the album was not saved: $(ls "$E2E_WORK/game/course")"
grep -q '^FILE1=.*/Q.bme' "$album" && grep -q '^FILE2=.*/R.bme' "$album" ||
  e2e_fail "the album does not tap the two charts in order: $(cat "$album")"
e2e_screenshot "$E2E_WORK/6_course_listed.png"
# The album is the list's first entry: play it.
tap Return
stage_autoplay Quick
e2e_screenshot "$E2E_WORK/7_stage.png"
stage_autoplay Rapid
e2e_wait_state course-result
[[ "$(e2e_window_name)" == "kvo ver1.633" ]] || e2e_fail "the course results kept the stage's title ($(e2e_window_name))"
e2e_screenshot "$E2E_WORK/8_results.png"
tap Return
e2e_wait_state course-select
grep -q '^PLAYCOUNT=1' "$album" || e2e_fail "the course's play count is not 1: $(cat "$album")"
e2e_screenshot "$E2E_WORK/9_course_select_after.png"
tap Escape
e2e_wait_state title
echo "course album test passed"
