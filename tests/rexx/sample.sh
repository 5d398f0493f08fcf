#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# rx_samp.rexx run from a folder laid out as an installation (the sample, librxvig.so,
# libwords.so and orthovig.dct side by side), from another folder, with no library path set.
# Arguments: regina, vigadd, librxvig.so, libwords.so, rx_samp.rexx, word list, work folder.
set -euo pipefail
regina=$1 vigadd=$2 rxvig=$3 words=$4 sample=$5 list=$6 work=$7

# A sanitizer run preloads its run-time libraries: into regina only.
preload=${LD_PRELOAD:-}
unset LD_PRELOAD
run_regina() { LD_PRELOAD=$preload "$regina" "$@"; }

fail() { echo "FAIL: $*"; echo "--- output:"; cat "$work/out"; exit 1; }

rm -rf "$work/inst" "$work/elsewhere"
mkdir -p "$work/inst" "$work/elsewhere"
cp "$rxvig" "$words" "$sample" "$work/inst/"
"$vigadd" "$list" "$work/inst/orthovig.dct" >/dev/null
unset LD_LIBRARY_PATH OV_DICT_PATH OV_USER_PATH DPATH
cd "$work/elsewhere"

run_regina "$work/inst/rx_samp.rexx" aple -add Zorblax zorblax >"$work/out" 2>&1 ||
  fail "exit status $?"
grep -qx "Dictionary: $work/inst/orthovig.dct" "$work/out" || fail "dictionary not found beside the sample"
grep -q 'RxOVOpenDictionary answered 0$' "$work/out" || fail "not opened"
grep -q '"aple": RxOVFindWord answered 0$' "$work/out" || fail "lookup of aple"
grep -Eq '^ +apple +score [0-9]+$' "$work/out" || fail "no close match apple"
grep -q 'Adding "Zorblax": RxOVAddWord answered 1$' "$work/out" || fail "add"
grep -q '"zorblax": RxOVFindWord answered 2$' "$work/out" || fail "added word not found"
grep -q 'RxOVCloseDictionary answered 0$' "$work/out" || fail "close"
grep -qix 'zorblax' "$work/inst/words.usr" || fail "the user word is not in words.usr"

# Without the library beside it, the sample says how to run it.
rm "$work/inst/librxvig.so"
if run_regina "$work/inst/rx_samp.rexx" >"$work/out" 2>&1; then fail "ran without its library"; fi
grep -q 'librxvig.so was not found' "$work/out" || fail "no hint about the library"
echo "sample passed"
