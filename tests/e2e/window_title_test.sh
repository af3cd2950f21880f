#!/usr/bin/env bash
# The program's window appears on a real X display with the title
# "kvo ver1.633" and a 640 x 480 client area, and stays up past the boot
# second on the title state, where the window's close request ends it.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e_lib.sh"
e2e_setup "$1" "$2"
e2e_add_song
printf '[KVO]\nFULLSCREEN=0\n' >"$E2E_WORK/game/kvo.ini"
e2e_start_kvo
e2e_wait_window "kvo ver1.633" 20

name=$(xdotool getwindowname "$E2E_WINDOW")
[[ "$name" == "kvo ver1.633" ]] || e2e_fail "xdotool reads the title as '$name'"
xprop -id "$E2E_WINDOW" WM_NAME | grep -q '"kvo ver1.633"' || e2e_fail "xprop WM_NAME: $(xprop -id "$E2E_WINDOW" WM_NAME)"
read -r w h < <(xdotool getwindowgeometry "$E2E_WINDOW" | awk '/Geometry/ {split($2, a, "x"); print a[1], a[2]}')
[[ "$w" == 640 && "$h" == 480 ]] || e2e_fail "client area is ${w}x${h}, not 640x480"

# The program's icon is on the window.
# (read whole first: grep -q leaving the pipe early would fail xprop's long
# output with SIGPIPE under pipefail)
icon=$(xprop -id "$E2E_WINDOW" _NET_WM_ICON)
grep -q 'Icon (' <<<"$icon" || e2e_fail "no window icon: ${icon:0:200}"

# Past the boot second the program is still running on its title state.
e2e_wait_state title 30
kill -0 "$KVO_PID" 2>/dev/null || e2e_fail "kvo ended"
e2e_screenshot "$E2E_WORK/title.png"
[[ -s "$E2E_WORK/title.png" ]] || e2e_fail "no screenshot"

# The close button's request ends the program on the title screen, without
# writing the settings.
before=$(cat "$E2E_WORK/game/kvo.ini")
e2e_close
e2e_wait_exit 10 || e2e_fail "kvo did not end on a close request from the title screen"
status=0
wait "$KVO_PID" || status=$?
KVO_PID=""
[[ $status == 0 ]] || e2e_fail "kvo ended with status $status"
[[ "$(cat "$E2E_WORK/game/kvo.ini")" == "$before" ]] || e2e_fail "closing wrote kvo.ini"
echo "window title test passed"
