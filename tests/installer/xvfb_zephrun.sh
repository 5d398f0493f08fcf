#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# One run of the real zephrun on its own Xvfb display: the disk's own zephrun (from the
# install tree), started from another folder, installs this product from a copy of the
# built disk folder (placeholders for deliverables not built yet) without asking for the
# disk; the files, the dictionary and the launchers are checked (desktop-file-validate);
# it removes the product again, and the file list of HOME is exactly as before; Ctrl+E.
# Usage: xvfb_zephrun.sh ZEPHRUN DISK_DIR
set -euo pipefail
zephrun=$1
disk_src=$2
work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
  [ -n "${KEEP_WORK:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# shellcheck source=../../testing/xvfb.sh
source "$(dirname "$0")/../../testing/xvfb.sh"
start_xvfb "$work/xvfb.log"

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data"
export XDG_RUNTIME_DIR="$work/run" XDG_DESKTOP_DIR="$work/home/Desktop" QT_QPA_PLATFORM=xcb
# The toolkit's font cache is no file of the installer's: it goes outside HOME.
export XDG_CACHE_HOME="$work/cache"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
echo "my own file" >"$HOME/notes.txt"
home_before=$(cd "$HOME" && find . | sort)

# The disk: the built folder, placeholders for what is not built yet.
disk="$work/disk1"
cp -a "$disk_src" "$disk"
while read -r name; do
  [ -e "$disk/$name" ] && continue
  if [ "$name" = DCT.ZIP ]; then
    mkdir -p "$work/dict" && echo "placeholder dictionary" >"$work/dict/orthovig.dct"
    (cd "$work/dict" && zip -q -X "$disk/DCT.ZIP" orthovig.dct)
  else
    echo "placeholder $name" >"$disk/$name"
  fi
done < <(sed -n 's/^  \([^ ]*\)  .*/\1/p' "$disk/README")

install="$work/My Apps/ORTHOVIG"
# The installer on the disk is the one from the install tree; it is started from elsewhere.
[ -x "$disk/zephrun" ] || cp "$zephrun" "$disk/zephrun"
mkdir -p "$work/elsewhere"
(cd "$work/elsewhere" && exec "$disk/zephrun" -d "$install") >"$work/zephrun.log" 2>&1 &
app_pid=$!

# window TITLE: the id of the visible window with exactly that title (waits for it).
window() {
  local id=""
  local deadline=$((SECONDS + 20))
  while [ -z "$id" ]; do
    [ $SECONDS -lt $deadline ] || fail "no window \"$1\""
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1 || true)
    [ -n "$id" ] || sleep 0.05
  done
  echo "$id"
}
# press TITLE KEYS...: focuses the window and types the keys.
press() {
  local id
  id=$(window "$1"); shift
  xdotool windowfocus --sync "$id"
  xdotool key --delay 20 "$@"
}
gone() { ! xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }

window "Orthovigil v1.2.2 Installation" >/dev/null
[ ! -e "$XDG_CONFIG_HOME/orthovigil" ] || fail "zephrun made its settings folder before Install"
# Started from the disk, zephrun asks for no disk: the Information box follows at once.
press "Orthovigil v1.2.2 Installation" ctrl+i
press "Installation directory" Return
press "Information" Return
poll 20 gone "Information" || fail "Information did not close"

for f in README LICENSE orthovig vigdict orthovig.dct libwords.so wrong.wav; do
  [ -f "$install/$f" ] || fail "$f not installed"
done
[ ! -e "$install/DCT.ZIP" ] || fail "DCT.ZIP left behind"
unzip -p "$disk/DCT.ZIP" orthovig.dct | cmp -s - "$install/orthovig.dct" || fail "dictionary not unpacked"
launcher="$XDG_DATA_HOME/applications/ORTHOVIGIL_EXE.desktop"
[ -f "$launcher" ] || fail "no launcher"
grep -qF "Exec=\"$install/orthovig\"" "$launcher" || fail "launcher Exec: $(grep Exec "$launcher")"
[ -x "$XDG_DESKTOP_DIR/Orthovigil/ORTHOVIGIL_EXE.desktop" ] || fail "no desktop folder"
grep -q "InstallationDirectory" "$XDG_CONFIG_HOME/orthovigil/user.ini" || fail "no profile entry"
for f in "$XDG_DATA_HOME"/applications/*.desktop "$XDG_DATA_HOME"/desktop-directories/*.directory; do
  desktop-file-validate "$f" || fail "desktop-file-validate: $f"
done
# The installed programs find their libraries beside themselves, from any folder.
[ -x "$install/vigcrash" ] || fail "vigcrash not installed"
if [ "$(head -c 4 "$install/orthovig")" = $'\x7fELF' ]; then
  ! (cd / && ldd "$install/orthovig") | grep -q "not found" || fail "installed orthovig misses libraries"
fi

echo mine >"$install/notes.txt"
press "Orthovigil v1.2.2 Installation" ctrl+r
press "Remove product" Return
press "Information" Return
poll 20 gone "Information" || fail "Information did not close"
[ "$(ls "$install")" = notes.txt ] || fail "left after removal: $(ls "$install")"
[ ! -e "$launcher" ] || fail "launcher left"
[ ! -e "$XDG_DESKTOP_DIR/Orthovigil" ] || fail "desktop folder left"
home_after=$(cd "$HOME" && find . | sort)
[ "$home_after" = "$home_before" ] ||
  fail "HOME changed by Install and Remove: $(diff <(echo "$home_before") <(echo "$home_after") || true)"

press "Orthovigil v1.2.2 Installation" ctrl+e
poll 20 bash -c "! kill -0 $app_pid" || fail "zephrun did not end on Ctrl+E"
wait "$app_pid" || fail "zephrun ended with $?"
app_pid=""
echo "zephrun under Xvfb: installed, removed, ended"
