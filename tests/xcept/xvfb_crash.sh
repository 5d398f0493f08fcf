#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The checker crashes on purpose (the test builds' ORTHOVIGIL_TEST_CRASH switch makes its
# checking thread fault) on an Xvfb desktop with openbox: the crash dialog window appears,
# the log beside the checker's current folder holds all sixteen general registers, a
# backtrace with at least three named frames and the loaded objects; Exit ends the checker
# with status 128.
# Usage: xvfb_crash.sh ORTHOVIG VIGADD
set -euo pipefail
orthovig=$1
vigadd=$2
work=$(mktemp -d)
xvfb_pid=""
wm_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null || true
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; [ -f "$work/orthovig.log" ] && cat "$work/orthovig.log" >&2; exit 1; }

# shellcheck source=../../testing/xvfb.sh
source "$(dirname "$0")/../../testing/xvfb.sh"
start_xvfb "$work/xvfb.log"
openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data"
export XDG_STATE_HOME="$work/home/state" XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=xcb
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$work/cwd" && chmod 700 "$XDG_RUNTIME_DIR"
printf 'cat\nhave\n' >"$work/words.txt"
"$vigadd" "$work/words.txt" "$work/orthovig.dct" >/dev/null || fail "no dictionary"

(cd "$work/cwd" && ORTHOVIGIL_TEST_CRASH=thread OV_DICT_PATH="$work" OV_USER_PATH="$work" \
  ORTHOVIGIL_HOOK=sim exec "$orthovig") >"$work/orthovig.log" 2>&1 &
app_pid=$!

title="Orthovigil Exception -  FATAL ERROR"
poll 30 xdotool search --onlyvisible --name "^$title\$" || fail "no crash dialog window"
dialog=$(xdotool search --onlyvisible --name "^$title\$" | head -n1)

log="$work/cwd/Except.Log"
[ -f "$log" ] || fail "no Except.Log in the current folder"
for r in EAX EBX ECX EDX EBP EDI ESI ESP R8 R9 R10 R11 R12 R13 R14 R15; do
  grep -Eq "(^| )$r += 0x[0-9A-F]{16}" "$log" || fail "register $r missing from the log"
done
named=$(sed -n '/^Backtrace:/,/^\r\?$/p' "$log" | grep -Ec '^#[0-9]+ 0x[0-9A-F]{16} [^ ]+ [^?]' || true)
[ "$named" -ge 3 ] || fail "backtrace has $named named frames: $(cat "$log")"
backtrace=$(sed -n '/^Backtrace:/,/^\r\?$/p' "$log")
grep -q "CrashForTestWhenAsked" <<<"$backtrace" || fail "backtrace misses the faulting function: $backtrace"
grep -q "ExceptionRegistration" <<<"$backtrace" || fail "backtrace misses its caller: $backtrace"
grep -q "libc.so.6" <<<"$backtrace" || fail "backtrace does not reach the thread's start in libc: $backtrace"
grep -q "^Loaded objects" "$log" || fail "no loaded-objects list"
grep -Eq '^0x[0-9A-F]{16} [0-9a-f]{40} .*libc\.so' "$log" || fail "libc not among the loaded objects"

# Exit (the default button) closes the dialog; the checker then ends with 128.
xdotool windowactivate --sync "$dialog" key --delay 20 Return
poll 20 bash -c "! kill -0 $app_pid" || fail "the checker did not end after Exit"
status=0
wait "$app_pid" || status=$?
app_pid=""
[ "$status" -eq 128 ] || fail "the checker ended with $status, not 128"
echo "crash under Xvfb: dialog shown, log complete, ended with 128"
