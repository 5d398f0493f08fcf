#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The dictionary engine beside aspell and hunspell, in one run: suggestion quality and speed
# through each program's ispell pipe (vigcheck -a, aspell -a, hunspell -a) on the same
# misspelling pairs; lookups on the same 1 MB of English text (vigcheck, aspell list,
# hunspell -l); the whole process to its first suggestion (vigcheck -a, aspell -a); the
# engine's own FindWord and MatchWord rates and memory (bench_engine).
# Installs nothing: a peer that is missing is left out (scripts/setup installs them).
# Usage: bench/engine/run.sh [BUILD_DIR] [CORPUS_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
data=${2:-$root/../shared/data/misspellings}
[ -d "$data" ] || data=/work/shared/data/misspellings
[ -r "$data/wikipedia.tsv" ] || { echo "run.sh: no misspelling corpora in $data" >&2; exit 2; }

cmake --build "$build" --target vigcheck bench_engine bundled_dictionary bundled_commonness >/dev/null
dict=$build/data/orthovig.dct
vigcheck=$build/words/vigcheck/vigcheck

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# aspell gets a dictionary made from the same word list as ours.
have_aspell=no
if command -v aspell >/dev/null; then
  grep -v "[^A-Za-z']" /usr/share/dict/american-english | aspell --lang=en create master "$work/wamerican.rws" && have_aspell=yes
fi

# Corpora: all of wikipedia (never used for tuning); the held-out quarter of cspell-dev
# (the pairs the search's weights were not tuned on: the same hash as bench_words).
# hunspell (about 15 suggestions/s) gets every 13th and every 34th of them.
cp "$data/wikipedia.tsv" "$work/wikipedia.tsv"
python3 - "$data/cspell-dev.tsv" "$work/cspell-heldout.tsv" <<'PY'
import sys
def held_out(typo):
    h = 2166136261
    for c in typo.encode("latin-1", "replace"):
        h = ((h ^ c) * 16777619) & 0xFFFFFFFF
    return (h >> 7) % 4 == 0
with open(sys.argv[1], encoding="utf-8") as src, open(sys.argv[2], "w", encoding="utf-8") as dst:
    for line in src:
        if "\t" in line and held_out(line.split("\t", 1)[0]):
            dst.write(line)
PY
awk 'NR % 13 == 1' "$work/wikipedia.tsv" >"$work/wikipedia-sample.tsv"
awk 'NR % 34 == 1' "$work/cspell-heldout.tsv" >"$work/cspell-heldout-sample.tsv"

ours="vigcheck=$vigcheck -a -d $dict"
aspell_cmd="aspell=aspell -a --master=$work/wamerican.rws --sug-mode=normal"
[ $have_aspell = yes ] || aspell_cmd="aspell=aspell-missing"
hunspell_cmd="hunspell=hunspell -a -d en_US"

echo "== suggestions through the ispell pipes (exactness 75, 10 suggestions)"
python3 "$root/bench/engine/pipes.py" suggest "$ours" "$aspell_cmd" -- \
  "$work/wikipedia.tsv" "$work/cspell-heldout.tsv"
python3 "$root/bench/engine/pipes.py" suggest "$ours" "$hunspell_cmd" -- \
  "$work/wikipedia-sample.tsv" "$work/cspell-heldout-sample.tsv" | tail -n +3
echo
echo "== lookups: list mode on 1 MB of English text"
python3 "$root/bench/engine/pipes.py" list "vigcheck=$vigcheck -d $dict" \
  "${aspell_cmd/-a --master/list --master}" "hunspell -l=hunspell -l -d en_US" | sed 's/--sug-mode=normal//'
echo
echo "== whole process to the first suggestion (one word, 21 runs each)"
# A copy of the dictionary of its own: the first line makes its index file (which the first
# search of any process makes once), the second reads it.
cp "$dict" "$work/first.dct"
[ -r "$build/data/commonness.txt" ] && cp "$build/data/commonness.txt" "$work/commonness.txt"
first_cmds=("vigcheck, making the index file=!rm -f $work/first.dct.vigidx=$vigcheck -a -d $work/first.dct"
  "vigcheck, index file read=$vigcheck -a -d $work/first.dct")
[ $have_aspell = yes ] && first_cmds+=("aspell normal=aspell -a --master=$work/wamerican.rws --sug-mode=normal")
python3 "$root/bench/engine/firstanswer.py" 21 helo "${first_cmds[@]}"
echo
echo "== the engine through its exports (bench_engine)"
"$build/bench/engine/bench_engine" "$dict" "$work/wikipedia.tsv" "$work/cspell-heldout.tsv"
