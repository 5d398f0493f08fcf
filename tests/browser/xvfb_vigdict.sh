#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real vigdict on an Xvfb display of its own, with the bundled dictionary: it opens,
# searches on Enter, a second vigdict is refused with its message box while the first runs
# (the lock is held across processes), and Escape ends the first with status 0.
# Usage: xvfb_vigdict.sh VIGDICT DICTIONARY
set -euo pipefail
vigdict=$1
dictionary=$2
work=$(mktemp -d)
xvfb_pid=""
first_pid=""
second_pid=""
cleanup() {
  for pid in "$second_pid" "$first_pid" "$xvfb_pid"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  cat "$work"/*.log >&2 2>/dev/null || true
  exit 1
}

# shellcheck source=../../testing/xvfb.sh
source "$(dirname "$0")/../../testing/xvfb.sh"
start_xvfb "$work/xvfb.txt"

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data"
export XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=xcb
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$work/dict" && chmod 700 "$XDG_RUNTIME_DIR"
cp "$dictionary" "$work/dict/orthovig.dct"
export OV_DICT_PATH="$work/dict" OV_USER_PATH="$work/dict"
unset DPATH

title="ORTHOVIGIL Dictionary Viewer v1.2"
window() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1; }
shown() { [ -n "$(window "$1")" ]; }

(cd "$work" && exec "$vigdict") >"$work/first.log" 2>&1 &
first_pid=$!
poll 20 shown "$title" || fail "no window \"$title\""
# The engine creates the user-word file as the dictionary opens.
poll 20 test -f "$work/dict/words.usr" || fail "the dictionary was not opened"

id=$(window "$title")
xdotool windowfocus --sync "$id"
xdotool type --delay 20 "speling"
xdotool key Return
kill -0 "$first_pid" || fail "vigdict ended while searching"

# A second browser is refused while the first holds the lock.
(cd "$work" && exec "$vigdict") >"$work/second.log" 2>&1 &
second_pid=$!
poll 20 shown "VigDict Error" || fail "the second vigdict showed no refusal"
xdotool windowfocus --sync "$(window "VigDict Error")"
xdotool key Return
status=0
wait "$second_pid" || status=$?
second_pid=""
[ "$status" -eq 1 ] || fail "the refused vigdict ended with status $status, not 1"

# Escape ends the first one.
xdotool windowfocus --sync "$id"
xdotool key Escape
status=0
wait "$first_pid" || status=$?
first_pid=""
[ "$status" -eq 0 ] || fail "vigdict ended with status $status, not 0"
echo "vigdict on Xvfb: ok"
