#!/usr/bin/env bash
# The whole loop as a player meets it, on the real program: the title, song
# select on the demo library and on jukeboxes under a [PATH] root, moving and
# changing charts, a letter jump to a short chart, its play under autoplay
# (F1 three times), the results, back to song select with the play count in
# the chart's record, cancel to the title, the wheel turned to exit, and the
# program ending with kvo.ini written. Screenshots of every screen are kept
# in the work folder.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e_lib.sh"
e2e_setup "$1" "$2"
sound=$(ls "$E2E_WORK"/game/demo/*/kick.wav 2>/dev/null | head -n1 || true)
[[ -n "$sound" ]] || { echo "SKIP: no demo kick sound"; exit 77; }
# A short chart in the demo jukebox, found by its first letter.
song="$E2E_WORK/game/demo/quick_e2e"
mkdir -p "$song"
cp "$sound" "$song/kick.wav"
{
  printf '#PLAYER 1\n#GENRE e2e\n#TITLE Quick e2e\n#ARTIST kvo\n#BPM 240\n#PLAYLEVEL 2\n#RANK 3\n#WAV01 kick.wav\n'
  printf '#00111:01010101\n#00211:01\n'
} >"$song/q.bme"
# A library root with two jukeboxes of one song each.
root="$E2E_WORK/library"
for jb in north south; do
  mkdir -p "$root/$jb/${jb}_song"
  printf '#PLAYER 1\n#TITLE %s song\n#ARTIST kvo\n#BPM 150\n#PLAYLEVEL 4\n#00111:01\n' "$jb" \
    >"$root/$jb/${jb}_song/c.bme"
done
printf '[KVO]\nFULLSCREEN=0\nGAMESTYLE=2\nBGA=0\n[PATH]\n1=%s/\n' "$root" >"$E2E_WORK/game/kvo.ini"

# A key pressed and let go at once, as a quick finger does.
tap() {
  # The window may be gone by now (the exit item).
  xdotool key --window "$E2E_WINDOW" "$1" 2>/dev/null || true
  sleep 0.15
}

e2e_start_kvo
e2e_wait_window "kvo ver1.633" 20
e2e_wait_state title
e2e_screenshot "$E2E_WORK/1_title.png"
colours=$(convert "$E2E_WORK/1_title.png" -crop 640x480+0+0 -format '%k' info:)
((colours > 50)) || e2e_fail "the title shows only $colours colours"

tap Return
e2e_wait_state select
e2e_screenshot "$E2E_WORK/2_select.png"
tap Down
tap Right
tap Left
tap Up
e2e_screenshot "$E2E_WORK/3_select_moved.png"
# The jukeboxes sort as demo, north, south: three steps of the note-speed key
# visit the library root's two (each visit scans it and writes its cache)
# and come back round to the demo, never stopping on ALL JUKEBOX.
tap F4
e2e_poll 60 test -f "$root/north/bmsCache.rst" || e2e_fail "the north jukebox was not visited"
tap F4
e2e_poll 60 test -f "$root/south/bmsCache.rst" || e2e_fail "the south jukebox was not visited"
e2e_screenshot "$E2E_WORK/4_select_jukebox.png"
tap F4
[[ -f "$root/north/bmsCache.rst" && -f "$root/south/bmsCache.rst" ]] ||
  e2e_fail "the library root's jukeboxes were not both visited"
# The letter jump lands on the short chart; select starts its play.
tap q
e2e_screenshot "$E2E_WORK/4_select_quick.png"
tap Return
e2e_wait_state play
title=$(e2e_window_name)
[[ "$title" == "[e2e] kvo : Quick e2e ... kvo" ]] || e2e_fail "the play is not the short chart's (title '$title')"
e2e_screenshot "$E2E_WORK/5_play.png"
e2e_autoplay
# Two measures at 240 BPM after a measure of lead-in, then the results.
e2e_wait_state result
e2e_screenshot "$E2E_WORK/6_results.png"
tap Return
e2e_wait_state select
record="$song/q.KVE"
[[ -f "$record" ]] || e2e_fail "no score record was written"
grep -qx 'PLAYCOUNT=1' "$record" || e2e_fail "the record's play count is not 1: $(cat "$record")"
e2e_screenshot "$E2E_WORK/7_select_after_play.png"
# Cancel: back to the title; cancel turns the wheel to exit; select leaves.
tap Escape
e2e_wait_state title
e2e_screenshot "$E2E_WORK/8_title_again.png"
tap Escape
# The wheel turns to the exit item over a few of its 50 ms steps; the title
# says nothing outside of where it stands, so this one wait is a fixed one.
sleep 1
e2e_screenshot "$E2E_WORK/9_title_exit.png"
tap Return
e2e_wait_exit 10 || e2e_fail "kvo did not end from the title's exit"
# Written by the exit: it holds every option, not only the few given here.
grep -q '^SOUND=' "$E2E_WORK/game/kvo.ini" || e2e_fail "kvo.ini was not written"
echo "select loop test passed"
