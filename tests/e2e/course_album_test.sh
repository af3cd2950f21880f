#!/usr/bin/env bash
# Courses on the real program: the title's wheel to course select, a new
# album typed by name, two charts appended through song select (found by
# letter jumps), the album saved, then started (F1 three times as each stage
# starts, for autoplay) through to the course results and back to course
# select with the album listed and its play count in the course file. Every
# wait polls for what it waits for (a file, the window title) with a generous
# limit. Screenshots are kept in the work folder.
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
alive() { kill -0 "$KVO_PID" 2>/dev/null || e2e_fail "kvo ended $1"; }
stage_playing() { [[ "$(e2e_window_name)" == "[e2e] kvo : $1 e2e ... kvo" ]]; }
not_playing() { [[ "$(e2e_window_name)" == "kvo ver1.633" ]]; }
# Full autoplay once the play reads its keys (past the stage picture and
# the 750 ms wait, which follow the window title's change).
autoplay() {
  sleep 2
  e2e_key F1 F1 F1
}

e2e_start_kvo
e2e_wait_window "kvo ver1.633" 30
e2e_poll 30 e2e_screen_drawn || e2e_fail "the title screen was not drawn"
sleep 1.5  # past the title's own transition
# The wheel's next item is the course select.
tap Down
sleep 1
tap Return
e2e_poll 30 test -d "$E2E_WORK/game/course" || e2e_fail "course select did not make the course folder"
sleep 1.5
e2e_screenshot "$E2E_WORK/1_course_select.png"
# "Make a New Album" is the first entry of an empty list.
tap Return
tap e
tap 2
tap e
sleep 0.3
e2e_screenshot "$E2E_WORK/2_album_name.png"
tap Return
sleep 0.5
e2e_screenshot "$E2E_WORK/3_album_edit.png"
for letter in q r; do
  tap Right
  # Song select builds its list (and its cache) on the first visit.
  e2e_poll 60 test -f "$E2E_WORK/game/demo/bmsCache.rst" || e2e_fail "song select did not list the demo jukebox"
  sleep 1.5
  tap $letter
  sleep 0.5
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
sleep 1
e2e_screenshot "$E2E_WORK/6_course_listed.png"
# The album is the list's first entry: play it.
tap Return
e2e_poll 60 stage_playing Quick || e2e_fail "stage 1 did not start (window: $(e2e_window_name))"
autoplay
sleep 1
e2e_screenshot "$E2E_WORK/7_stage.png"
e2e_poll 60 stage_playing Rapid || e2e_fail "stage 2 did not follow (window: $(e2e_window_name))"
autoplay
# The course results restore the window title.
e2e_poll 60 not_playing || e2e_fail "the course did not end (window: $(e2e_window_name))"
sleep 2
e2e_screenshot "$E2E_WORK/8_results.png"
# One key at a time, each given time to act.
for i in $(seq 1 10); do
  tap Return
  e2e_poll 3 grep -q '^PLAYCOUNT=1' "$album" && break
done
alive "after the course results"
grep -q '^PLAYCOUNT=1' "$album" || e2e_fail "the course's play count is not 1: $(cat "$album")"
sleep 1
e2e_screenshot "$E2E_WORK/9_course_select_after.png"
tap Escape
sleep 1.5
alive "on going back to the title"
echo "course album test passed"
