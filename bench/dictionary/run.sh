#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Side-by-side benchmark of the dictionary file: imports the whole wamerican list into a new
# dictionary with vigadd and builds aspell's dictionary from the same list with `aspell
# create master` (best of RUNS each, ratio printed); compares the file sizes with the plain
# list, aspell's .rws and hunspell's en_US .dic + .aff; then runs bench_dictionary (TreeFind
# lookups per second over all words with the importer's 5 x 512-byte pool and with a pool
# holding the whole file; inserting the whole list). A peer that is not installed is
# skipped with a line saying so (scripts/setup installs them).
# Usage: bench/dictionary/run.sh [BUILD_DIR] [RUNS (default 5)]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
runs=${2:-5}
list=$(sed -n 's/^VIG_WORD_LIST:FILEPATH=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
list=${list:-/usr/share/dict/american-english}
[ -f "$list" ] || { echo "run.sh: word list $list not found (scripts/setup installs wamerican)" >&2; exit 1; }

cmake --build "$build" --target vigadd bench_dictionary >/dev/null
vigadd=$build/importer/vigadd
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Best wall time in seconds of RUNS runs of a command (its output discarded); each run
# starts from no output file.
best() {
  local out=$1
  shift
  local best_ns=0
  for ((i = 0; i < runs; i++)); do
    rm -f "$out"
    local t0 t1
    t0=$(date +%s%N)
    "$@" >/dev/null 2>&1
    t1=$(date +%s%N)
    if [ "$best_ns" -eq 0 ] || [ $((t1 - t0)) -lt "$best_ns" ]; then best_ns=$((t1 - t0)); fi
  done
  awk -v ns="$best_ns" 'BEGIN { printf "%.3f", ns / 1e9 }'
}

words=$(wc -l <"$list")
echo "== import of $list ($words lines), best of $runs"
vig_s=$(best "$work/orthovig.dct" "$vigadd" "$list" "$work/orthovig.dct")
"$vigadd" "$list" "$work/orthovig.dct" >"$work/vigadd.log"  # the file kept for the sizes
printf "%-44s %8s s\n" "vigadd (5 x 512-byte pool)" "$vig_s"
aspell_create() { aspell --lang=en --encoding=utf-8 create master "$work/wamerican.rws" <"$list"; }
if command -v aspell >/dev/null && aspell_create >/dev/null 2>&1; then
  asp_s=$(best "$work/wamerican.rws" aspell_create)
  aspell_create >/dev/null 2>&1
  printf "%-44s %8s s\n" "aspell create master (same list)" "$asp_s"
  awk -v v="$vig_s" -v a="$asp_s" 'BEGIN { printf "%-44s %8.2f (goal: 1.00 or less)\n", "ratio vigadd / aspell", v / a }'
else
  echo "aspell: not installed, or it cannot build an English dictionary (packages aspell and"
  echo "aspell-en); its import time and .rws size are skipped"
fi

echo "== file sizes"
size() { stat -c %s "$1"; }
list_b=$(size "$list")
row() { awk -v n="$1" -v b="$2" -v l="$list_b" 'BEGIN { printf "%-44s %10d bytes  %5.2f x the list\n", n, b, b / l }'; }
row "plain word list" "$list_b"
row "orthovig.dct (vigadd)" "$(size "$work/orthovig.dct")"
if [ -f "$work/wamerican.rws" ]; then
  row "aspell .rws (same list)" "$(size "$work/wamerican.rws")"
fi
dic=/usr/share/hunspell/en_US.dic
aff=/usr/share/hunspell/en_US.aff
if [ -f "$dic" ] && [ -f "$aff" ]; then
  row "hunspell en_US .dic + .aff (hunspell-en-us)" $(($(size "$dic") + $(size "$aff")))
else
  echo "hunspell: en_US.dic/.aff not installed (hunspell-en-us); its size is skipped"
fi

echo "== tree library (bench_dictionary)"
"$build/bench/dictionary/bench_dictionary" "$work/orthovig.dct" "$list"
