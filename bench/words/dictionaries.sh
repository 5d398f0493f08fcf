#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Chooses the bundled dictionary by measurement. Builds candidate dictionaries with vigadd
# from Debian's graded English word lists (wamerican, wamerican-large, wamerican-huge and
# SCOWL sizes from the scowl package), each also with data/modern-words.txt, and measures on
# each, beside aspell en_US and hunspell en_US:
#   - false alarms: tokens flagged per 1000 words of English prose (fortune's literature,
#     quotations and humour files from the package "fortunes", all of them held out: nothing
#     of the project was made from them);
#   - hidden errors: how many misspellings of shared/data's corpora the list accepts as words.
# Usage: bench/words/dictionaries.sh [BUILD_DIR] [CORPUS_DIR] (needs scripts/setup --test).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
data=${2:-$root/../shared/data/misspellings}
[ -d "$data" ] || data=/work/shared/data/misspellings
vigadd=$build/importer/vigadd
vigcheck=$build/words/vigcheck/vigcheck
[ -x "$vigadd" ] && [ -x "$vigcheck" ] || { echo "dictionaries.sh: build vigadd and vigcheck first" >&2; exit 2; }
[ -d /usr/share/games/fortunes ] || { echo "dictionaries.sh: the prose comes from the package fortunes (scripts/setup --test)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The prose: the fortune files of ordinary English (not the computing, foreign-language,
# ASCII-art or fiction-names ones), without the "%" lines between the fortunes.
prose_files="art drugs education food fortunes humorists kids law literature love magic medicine
  men-women miscellaneous news people pets platitudes politics riddles science songs-poems sports
  wisdom work"
for f in $prose_files; do
  grep -v '^%$' "/usr/share/games/fortunes/$f"
done >"$work/prose.txt"
words=$(wc -w <"$work/prose.txt")

# The misspellings of both corpora, each once.
cut -f1 "$data/wikipedia.tsv" "$data/cspell-dev.tsv" | sort -u >"$work/misspellings.txt"
misspellings=$(wc -l <"$work/misspellings.txt")

# A SCOWL list of size N (American spelling): words, capitalised words, contractions,
# proper names and abbreviations of every size up to N, converted from Latin-1.
scowl() {
  for f in /usr/share/dict/scowl/{english,american}-{words,upper,contractions,proper-names,abbreviations}.*; do
    [ -e "$f" ] && [ "${f##*.}" -le "$1" ] && iconv -f latin1 -t utf-8 "$f"
  done
  return 0
}

declare -A lists=(
  [wamerican]=/usr/share/dict/american-english
  [wamerican-large]=/usr/share/dict/american-english-large
  [wamerican-huge]=/usr/share/dict/american-english-huge
)
for n in 50 55 60 70; do
  scowl "$n" >"$work/scowl-$n.txt"
  lists[scowl-$n]=$work/scowl-$n.txt
done

# Tokens vigcheck flags (its status 1 says that there are some).
flagged() { { "$vigcheck" -d "$1" "$2" || [ $? -eq 1 ]; } | wc -l; }
row() {
  printf "| %-26s | %8s | %12s | %13s |\n" "$1" "$2" "$3" "$4"
}
per1000() { awk -v f="$1" -v w="$words" 'BEGIN { printf "%.1f", 1000 * f / w }'; }

echo "prose: $words words; misspellings: $misspellings"
echo "*: near misses of wamerican's words left out, modern words added (data/select-words.py)"
row list entries "false alarms" "accepted"
row "" "" "per 1000 words" "misspellings"
for name in wamerican wamerican-large wamerican-huge scowl-50 scowl-55 scowl-60 scowl-70; do
  for modern in no yes; do
    list=$work/$name.list
    cat "${lists[$name]}" >"$list"
    label=$name
    if [ "$modern" = yes ]; then
      grep -v '^ \|^/\*' "$root/data/modern-words.txt" >>"$list"
      label="$name + modern"
    fi
    dict=$work/$name-$modern.dct
    "$vigadd" "$list" "$dict" >/dev/null
    entries=$(sort -u "$list" | wc -l)
    alarms=$(flagged "$dict" "$work/prose.txt")
    accepted=$((misspellings - $(flagged "$dict" "$work/misspellings.txt")))
    row "$label" "$entries" "$(per1000 "$alarms")" "$accepted"
  done
done
# The bundled choice: wamerican, the words of wamerican-large and of SCOWL's proper-name
# lists up to size N that are no near miss of one of its words (data/select-words.py), the
# modern words. N = 95 is what the build uses.
for n in 0 80 95; do
  names=()
  for f in /usr/share/dict/scowl/{english,american}-proper-names.*; do
    [ "${f##*.}" -le "$n" ] && names+=("$f")
  done
  python3 "$root/data/select-words.py" "$work/selected.list" "${lists[wamerican]}" \
    --larger "${lists[wamerican-large]}" "${names[@]}" --extra "$root/data/modern-words.txt"
  "$vigadd" "$work/selected.list" "$work/selected.dct" >/dev/null
  entries=$(sort -u "$work/selected.list" | wc -l)
  alarms=$(flagged "$work/selected.dct" "$work/prose.txt")
  accepted=$((misspellings - $(flagged "$work/selected.dct" "$work/misspellings.txt")))
  row "wam + large, names <= $n *" "$entries" "$(per1000 "$alarms")" "$accepted"
done
alarms=$(aspell --lang=en_US list <"$work/prose.txt" | wc -l)
accepted=$((misspellings - $(aspell --lang=en_US list <"$work/misspellings.txt" | wc -l)))
row "aspell en_US" "" "$(per1000 "$alarms")" "$accepted"
alarms=$(hunspell -d en_US -l <"$work/prose.txt" | wc -l)
accepted=$((misspellings - $(hunspell -d en_US -l <"$work/misspellings.txt" | wc -l)))
row "hunspell en_US" "" "$(per1000 "$alarms")" "$accepted"
