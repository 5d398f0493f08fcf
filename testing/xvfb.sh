# SPDX-License-Identifier: GPL-3.0-or-later
# Shell helpers for the end-to-end test scripts that run a program on an Xvfb display of
# their own (sourced; the script has set -euo pipefail, $work and fail()).

# poll SECONDS COMMAND...: runs COMMAND until it succeeds, at most that long.
poll() {
  local deadline=$((SECONDS + $1)); shift
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.05
  done
}

# start_xvfb LOG: a display of our own (Xvfb picks a free number and writes it to fd 3);
# sets xvfb_pid and exports DISPLAY once the display answers.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$1" &
  xvfb_pid=$!
  poll 20 grep -q '[0-9]' "$work/display" || fail "Xvfb did not start"
  export DISPLAY=":$(head -n1 "$work/display")"
  poll 20 xdotool getdisplaygeometry || fail "display $DISPLAY not reachable"
}
