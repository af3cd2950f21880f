#!/usr/bin/env bash
# Courses on the real program: the title's wheel to course select, a new
# album typed by name, two charts appended through song select (found by a
# letter jump), the album saved, then started (F1 three times at fixed
# moments for autoplay) through to the course results and back to course
# select with the album listed and its play count in the course file. Screenshots are kept
# in the work folder.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e_lib.sh"
e2e_setup "$1" "$2"
sound=$(ls "$E2E_WORK"/game/demo/*/kick.wav 2>/dev/null | head -n1 || true)
[[ -n "$sound" ]] || { echo "SKIP: no demo kick sound"; exit 77; }
song="$E2E_WORK/game/demo/quick_e2e"
mkdir -p "$song"
cp "$sound" "$song/kick.wav"
{
  printf '#PLAYER 1\n#GENRE e2e\n#TITLE Quick e2e\n#ARTIST kvo\n#BPM 240\n#PLAYLEVEL 2\n#RANK 3\n#WAV01 kick.wav\n'
  printf '#00111:01010101\n#00211:01\n'
} >"$song/q.bme"
printf '[KVO]\nFULLSCREEN=0\nGAMESTYLE=2\nBGA=0\n' >"$E2E_WORK/game/kvo.ini"

hold() {
  xdotool keydown --window "$E2E_WINDOW" "$1"
  sleep "${2:-0.15}"
  xdotool keyup --window "$E2E_WINDOW" "$1" 2>/dev/null || true
  sleep 0.15
}
alive() { kill -0 "$KVO_PID" 2>/dev/null || e2e_fail "kvo ended $1"; }

e2e_start_kvo
e2e_wait_window "Lumitone ver1.633" 20
sleep 2.5
alive "before the title"
# The wheel's next item is the course select. A short hold: a key still
# down when the wheel has finished its turn (about 150 ms after it was
# seen) turns it again.
hold Down 0.08
sleep 1
hold Return
sleep 1.5
alive "on entering course select"
# A loaded machine may take a while to enter the screen.
for i in $(seq 1 100); do
  [[ -d "$E2E_WORK/game/course" ]] && break
  sleep 0.1
done
[[ -d "$E2E_WORK/game/course" ]] || e2e_fail "course select did not make the course folder"
e2e_screenshot "$E2E_WORK/1_course_select.png"
# "Make a New Album" is the first entry of an empty list.
hold Return
hold e
hold 2
hold e
sleep 0.3
e2e_screenshot "$E2E_WORK/2_album_name.png"
hold Return
sleep 0.5
e2e_screenshot "$E2E_WORK/3_album_edit.png"
for n in 1 2; do
  hold Right
  sleep 2  # song select builds its list
  hold q
  sleep 0.5
  [[ $n == 1 ]] && e2e_screenshot "$E2E_WORK/4_album_choose.png"
  hold Return
  sleep 0.7
done
e2e_screenshot "$E2E_WORK/5_album_two.png"
hold Return  # on "> DONE!": saves the album
sleep 1
album="$E2E_WORK/game/course/E2E.RCR"
[[ -f "$album" ]] || e2e_fail "the album was not saved: $(ls "$E2E_WORK/game/course")"
grep -q '^FILE2=.*q.bme' "$album" || e2e_fail "the album does not hold two charts: $(cat "$album")"
e2e_screenshot "$E2E_WORK/6_course_listed.png"
# The album is the list's first entry: play it.
hold Return
sleep 1.5
e2e_key F1 F1 F1
sleep 5
e2e_screenshot "$E2E_WORK/7_stage.png"
e2e_key F1 F1 F1
sleep 5
e2e_screenshot "$E2E_WORK/8_results.png"
for i in $(seq 1 10); do
  hold Return
  sleep 1
  grep -q '^PLAYCOUNT=1' "$album" && break
done
alive "after the course results"
grep -q '^PLAYCOUNT=1' "$album" || e2e_fail "the course's play count is not 1: $(cat "$album")"
sleep 1
e2e_screenshot "$E2E_WORK/9_course_select_after.png"
hold Escape
sleep 1.5
alive "on going back to the title"
echo "course album test passed"
