# Shared helpers of the end-to-end tests: a private Xvfb display, the real
# program started in a copy of the game folder, key presses and screenshots.
# Source this file; call e2e_setup first and leave cleanup to its trap.
#   e2e_setup <game folder> <work folder>   copies the game folder, starts Xvfb
#   e2e_start_kvo [args...]                 starts ./kvo in the copy (KVO_PID)
#   e2e_wait_window <title> [seconds]       waits for a window; sets E2E_WINDOW
#   e2e_key <keysym...>                     presses and releases keys in the window
#   e2e_screenshot <file.png>               the whole screen
#   e2e_close                               the close button's request to the window
#   e2e_fail <message>                      prints and exits 1
#   e2e_poll <seconds> <command...>         runs the command every 0.1 s until it succeeds
#   e2e_wait_state <state> [seconds]        waits until kvo enters the state (see below)
#   e2e_state_now                           the state kvo entered last
#   e2e_autoplay                            full autoplay of a play that has entered its state
#   e2e_window_name                         the window's title now
#   e2e_screen_drawn                        whether the 640 x 480 picture shows more than a few colours
set -euo pipefail

E2E_XVFB_PID=""
KVO_PID=""
E2E_WINDOW=""
# The state probe: kvo started by e2e_start_kvo adds a line "<count> <state>"
# to this file each time a state's first frame has run (title, select, play,
# play-end, result, config, course-select, ...). E2E_STATE_SEEN is the count
# of the last state waited for, so waits follow the states in their order.
E2E_PROBE=""
E2E_STATE_SEEN=0

e2e_fail() {
  echo "FAIL: $*" >&2
  [[ -n "${E2E_WORK:-}" && -f "$E2E_WORK/game/err.txt" ]] && sed 's/^/  kvo: /' "$E2E_WORK/game/err.txt" >&2
  exit 1
}

e2e_cleanup() {
  if [[ -n "$KVO_PID" ]] && kill -0 "$KVO_PID" 2>/dev/null; then
    kill -TERM "$KVO_PID" 2>/dev/null || true
    wait "$KVO_PID" 2>/dev/null || true
  fi
  if [[ -n "$E2E_XVFB_PID" ]] && kill -0 "$E2E_XVFB_PID" 2>/dev/null; then
    kill -TERM "$E2E_XVFB_PID" 2>/dev/null || true
    wait "$E2E_XVFB_PID" 2>/dev/null || true
  fi
}

# A display number nobody uses: no lock file and no socket.
e2e_free_display() {
  local n
  for n in $(seq 90 250); do
    if [[ ! -e /tmp/.X$n-lock && ! -e /tmp/.X11-unix/X$n ]]; then
      echo "$n"
      return 0
    fi
  done
  return 1
}

e2e_setup() {
  local game=$1
  E2E_WORK=$2
  command -v Xvfb >/dev/null || { echo "SKIP: Xvfb is not installed"; exit 77; }
  command -v xdotool >/dev/null || { echo "SKIP: xdotool is not installed"; exit 77; }
  trap e2e_cleanup EXIT
  rm -rf "$E2E_WORK"
  mkdir -p "$E2E_WORK/game"
  cp -r "$game/." "$E2E_WORK/game/"
  rm -f "$E2E_WORK/game/kvo.ini" "$E2E_WORK/game/Endless_log.txt"
  local tries n
  for tries in 1 2 3 4 5; do
    n=$(e2e_free_display) || e2e_fail "no free X display"
    # E2E_SCREEN chooses another screen size for a test that needs one.
    Xvfb ":$n" -screen 0 "${E2E_SCREEN:-1024x768x24}" -nolisten tcp >"$E2E_WORK/xvfb.log" 2>&1 &
    E2E_XVFB_PID=$!
    local i
    for i in $(seq 1 50); do
      [[ -e /tmp/.X11-unix/X$n ]] && break
      kill -0 "$E2E_XVFB_PID" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$E2E_XVFB_PID" 2>/dev/null && [[ -e /tmp/.X11-unix/X$n ]]; then
      export DISPLAY=":$n"
      export SDL_AUDIODRIVER=dummy
      unset SDL_VIDEODRIVER WAYLAND_DISPLAY
      return 0
    fi
    wait "$E2E_XVFB_PID" 2>/dev/null || true
    E2E_XVFB_PID=""
  done
  e2e_fail "Xvfb did not start: $(cat "$E2E_WORK/xvfb.log")"
}

e2e_start_kvo() {
  E2E_PROBE="$E2E_WORK/game/state_probe.txt"
  E2E_STATE_SEEN=0
  rm -f "$E2E_PROBE"
  (cd "$E2E_WORK/game" && KVO_STATE_PROBE="$E2E_PROBE" exec ./kvo "$@" >out.txt 2>err.txt) &
  KVO_PID=$!
}

# The window counts once the same one has been found for 1.5 s: choosing how
# to show frames may make the window anew at start-up, and an id found
# before that would name a window that is gone.
e2e_wait_window() {
  local title=$1 seconds=${2:-15} i found same=0
  for i in $(seq 1 $((seconds * 10 + 15))); do
    found=$(xdotool search --name "^${title}\$" 2>/dev/null | head -n1 || true)
    if [[ -n "$found" && "$found" == "$E2E_WINDOW" ]]; then
      same=$((same + 1))
      ((same >= 15)) && return 0
    else
      same=0
    fi
    E2E_WINDOW=$found
    kill -0 "$KVO_PID" 2>/dev/null || e2e_fail "kvo ended before its window appeared"
    sleep 0.1
  done
  e2e_fail "no window named '$title' after ${seconds}s"
}

e2e_key() {
  local k
  for k in "$@"; do
    xdotool key --window "$E2E_WINDOW" --delay 60 "$k"
  done
}

e2e_close() {
  python3 "$(dirname "${BASH_SOURCE[0]}")/x_close.py" "$E2E_WINDOW"
}

# Waits up to `seconds` for kvo to end; 0 when it did.
e2e_wait_exit() {
  local seconds=${1:-5} i
  for i in $(seq 1 $((seconds * 10))); do
    kill -0 "$KVO_PID" 2>/dev/null || return 0
    sleep 0.1
  done
  return 1
}

e2e_screenshot() {
  import -window root "$1"
}

# Polls `command` every 0.1 s for up to `seconds` while kvo runs; 0 when it
# succeeded. A loaded machine may take many times the usual moment, so the
# callers give generous limits: a wait ends as soon as its condition holds.
e2e_poll() {
  local seconds=$1 i
  shift
  for i in $(seq 1 $((seconds * 10))); do
    "$@" && return 0
    kill -0 "$KVO_PID" 2>/dev/null || { "$@" && return 0; e2e_fail "kvo ended while waiting for: $*"; }
    sleep 0.1
  done
  return 1
}

e2e_states() { tr '\n' ' ' <"$E2E_PROBE" 2>/dev/null || true; }
e2e_state_now() { tail -n 1 "$E2E_PROBE" 2>/dev/null | cut -d' ' -f2; }

# True when kvo has entered `state` after the last state waited for; moves
# E2E_STATE_SEEN to it.
e2e_state_entered() {
  local count
  count=$(awk -v seen="$E2E_STATE_SEEN" -v want="$1" '$1 > seen && $2 == want {print $1; exit}' \
    "$E2E_PROBE" 2>/dev/null || true)
  [[ -n "$count" ]] || return 1
  E2E_STATE_SEEN=$count
}

# Waits up to `seconds` (default 60) for kvo to enter `state`.
e2e_wait_state() {
  local state=$1 seconds=${2:-60}
  e2e_poll "$seconds" e2e_state_entered "$state" ||
    e2e_fail "kvo did not enter the $state state in ${seconds}s (states so far: $(e2e_states))"
}

# Full autoplay: F1 three times, far enough apart to be three presses. The
# play's own clock (which reads the keys) starts at most 750 ms after the
# first frame of its state, the moment e2e_wait_state saw; the play resets
# autoplay when it starts.
e2e_autoplay() {
  local i
  sleep 1
  for i in 1 2 3; do
    xdotool key --window "$E2E_WINDOW" F1
    sleep 0.15
  done
}

e2e_window_name() { xdotool getwindowname "$E2E_WINDOW" 2>/dev/null || true; }

e2e_screen_drawn() {
  e2e_screenshot "$E2E_WORK/probe.png" &&
    (($(convert "$E2E_WORK/probe.png" -crop 640x480+0+0 -format '%k' info:) > 20))
}

# A chart in a song folder of a jukebox folder beside the program.
e2e_add_song() {
  local jukebox=${1:-jukebox} song=${2:-song}
  mkdir -p "$E2E_WORK/game/$jukebox/$song"
  printf '#PLAYER 1\n#TITLE e2e\n#ARTIST kvo\n#BPM 120\n#PLAYLEVEL 1\n#00111:01010101\n' \
    >"$E2E_WORK/game/$jukebox/$song/chart.bme"
}
