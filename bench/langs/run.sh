#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Close matches in eight Western European languages, beside aspell made from the same word
# list and hunspell with its own dictionary: top-1/3/5/10 and suggestions per second on the
# generated typing errors of bench/langs/pairs (typos.py; see README.md).
# Usage: bench/langs/run.sh [BUILD_DIR] [LANG...]     (default: all eight)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
shift || true
langs=("$@")
[ ${#langs[@]} -gt 0 ] || langs=(de fr es it nl sv da no)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --build "$build" --target bench_words >/dev/null

declare -A list=([de]=ngerman [fr]=french [es]=spanish [it]=italian [nl]=dutch
                 [sv]=swedish [da]=danish [no]=bokmaal)
declare -A hun=([de]=de_DE [fr]=fr_FR [es]=es_ES [it]=it_IT [nl]=nl_NL [sv]=sv_SE
                [da]=da_DK [no]=nb_NO)
for l in "${langs[@]}"; do
  src=/usr/share/dict/${list[$l]}
  [ -f "$src" ] || { echo "run.sh: $src missing (scripts/setup --test installs it)" >&2; continue; }
  # One UTF-8 copy of the list for both engines.
  if file -L "$src" | grep -q ISO-8859; then iconv -f latin1 -t utf-8 "$src"; else cat "$src"; fi \
    >"$work/$l.txt"
  pairs=$root/bench/langs/pairs/$l.tsv
  echo "== $l (${list[$l]}, $(wc -l <"$work/$l.txt") words, $(wc -l <"$pairs") pairs)"
  "$build/bench/words/bench_words" --dict "$work/$l.txt" --lang "$l" --split --no-lookups "$pairs" | grep '^|'
  if aspell --lang="$l" --encoding=utf-8 --dont-validate-words create master "$work/$l.rws" \
       <"$work/$l.txt" 2>"$work/$l.aspell.err"; then
    python3 "$root/bench/langs/peers.py" "aspell normal ($l, same list)" "$pairs" \
      aspell -a --lang="$l" --master="$work/$l.rws" --encoding=utf-8 --sug-mode=normal
  else
    echo "aspell ($l): cannot make its dictionary: $(head -n1 "$work/$l.aspell.err")"
  fi
  if [ -f "/usr/share/hunspell/${hun[$l]}.dic" ]; then
    awk 'NR % 10 == 1' "$pairs" >"$work/$l.small.tsv"
    python3 "$root/bench/langs/peers.py" "hunspell ${hun[$l]} (own dict, 1/10)" \
      "$work/$l.small.tsv" hunspell -a -i utf-8 -d "${hun[$l]}"
  fi
done
