#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Side-by-side benchmark of our close-match search against aspell and hunspell on the same
# misspelling pairs and the same word list. Installs the peers when missing (needs root or
# sudo), builds aspell's dictionary from Debian's wamerican list, samples the corpora and runs
# bench_words and peers.py. Usage: bench/words/run.sh [BUILD_DIR] [CORPUS_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
data=${2:-$root/../shared/data/misspellings}
[ -d "$data" ] || data=/work/shared/data/misspellings

need=()
for p in aspell aspell-en hunspell hunspell-en-us wamerican scowl; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
  "${sudo[@]}" apt-get update -qq >/dev/null
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
grep -v "[^A-Za-z']" /usr/share/dict/american-english | aspell --lang=en create master "$work/wamerican.rws"

# Samples: all of wikipedia, every 20th pair of cspell-dev (about 2 000) for aspell; hunspell
# (about 13 suggestions/s) gets every 8th wikipedia pair and every 80th cspell-dev pair.
cp "$data/wikipedia.tsv" "$work/wikipedia.tsv"
awk 'NR % 20 == 1' "$data/cspell-dev.tsv" >"$work/cs-sample.tsv"
awk 'NR % 8 == 1' "$data/wikipedia.tsv" >"$work/wikipedia-small.tsv"
awk 'NR % 80 == 1' "$data/cspell-dev.tsv" >"$work/cs-small.tsv"

cmake --build "$build" --target bench_words >/dev/null
echo "== ours (bench_words, exactness 75)"
"$build/bench/words/bench_words" --classes "$build/words/commonness.txt" \
  "$work/wikipedia.tsv" "$work/cs-sample.tsv" "$work/wikipedia-small.tsv" "$work/cs-small.tsv" \
  "$data/cspell-dev.tsv"
echo "== peers"
printf "| %-36s | %-24s | %6s | %7s | %7s | %7s | %7s | %6s | %8s |\n" engine corpus pairs \
  top-1 top-3 top-5 top-10 none sugg/s
python3 "$root/bench/words/peers.py" "$work" aspell "$work/wikipedia.tsv" "$work/cs-sample.tsv"
python3 "$root/bench/words/peers.py" "$work" hunspell "$work/wikipedia-small.tsv" "$work/cs-small.tsv"
python3 "$root/bench/words/peers.py" "$work" lookups
