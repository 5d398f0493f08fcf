#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package as a user gets it: `cpack -G DEB` from the build folder, unpacked with
# dpkg-deb into a temporary root; every installed binary's RUNPATH is $ORIGIN-relative and
# no installed file names the build or source folder; the unpacked vigcheck checks words
# with the unpacked dictionary and the unpacked orthovig answers a bad argument, both with
# no build folder on any library path; the launchers pass desktop-file-validate; lintian
# reports no error.
# Usage: package_deb.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$work"/out/orthovigil_*.deb)
root="$work/root"
dpkg-deb -x "$deb" "$root"
dpkg-deb -f "$deb" Depends | grep -q "libqt6widgets6" || fail "Depends lacks Qt: $(dpkg-deb -f "$deb" Depends)"

# RUNPATH: only $ORIGIN-relative entries, none empty; no build path in any file.
elves=0
while IFS= read -r -d '' f; do
  file -b "$f" | grep -q '^ELF' || continue
  elves=$((elves + 1))
  runpath=$(readelf -d "$f" | sed -n 's/.*(\(RPATH\|RUNPATH\)).*\[\(.*\)\]/\2/p')
  [ -z "$runpath" ] && continue
  IFS=: read -ra entries <<<"$runpath"
  [[ "$runpath" != *: && "$runpath" != :* && "$runpath" != *::* ]] || fail "$f: empty RUNPATH entry ($runpath)"
  for e in "${entries[@]}"; do
    [[ "$e" == '$ORIGIN'* ]] || fail "$f: RUNPATH entry $e"
  done
done < <(find "$root" -type f -print0)
[ "$elves" -ge 10 ] || fail "only $elves binaries in the package"
! grep -rlF -e "$build" -e "$source_dir" "$root" || fail "build or source path in the files above"

# The unpacked programs, run from elsewhere, with no library path at all.
bin="$root/usr/bin"
share="$root/usr/share/orthovigil"
[ -x "$bin/vigcrash" ] || fail "vigcrash not packaged"
out=$(cd "$work" && printf 'the cat sat\nhelo\n' |
  env -u LD_LIBRARY_PATH "$bin/vigcheck" -d "$share/orthovig.dct" 2>&1) && status=0 || status=$?
[ "$status" -eq 1 ] && [ "$out" = helo ] || fail "vigcheck: status $status, output: $out"
status=0
out=$(cd "$work" && env -u LD_LIBRARY_PATH -u DISPLAY "$bin/orthovig" /bogus 2>&1) || status=$?
[ "$status" -eq 2 ] || fail "orthovig /bogus: status $status: $out"
[ "$out" = "orthovig: unknown argument '/bogus' (usage: orthovig [/log])" ] || fail "orthovig: $out"
for p in orthovig vigdict vigadd vigcheck vigcrash; do
  ! env -u LD_LIBRARY_PATH ldd "$bin/$p" | grep -q "not found" || fail "$p: $(ldd "$bin/$p" | grep 'not found')"
done

# Launchers and the package itself.
for d in "$root"/usr/share/applications/*.desktop; do
  desktop-file-validate "$d" || fail "desktop-file-validate: $d"
  grep -q "^Exec=env OV_DICT_PATH=/usr/share/orthovigil .*/usr/bin/" "$d" || fail "$d: $(grep Exec "$d")"
done
lintian --no-tag-display-limit "$deb" >"$work/lintian.log" 2>&1 || true
! grep '^E:' "$work/lintian.log" || fail "lintian errors"
echo "package: $(basename "$deb"), $elves binaries, RUNPATH relative, programs run unpacked"
