#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# One peer speller through its ispell pipe (-a, UTF-8) on misspelling pairs; prints a table
# row like bench_words. Usage: peers.py NAME PAIRS.tsv COMMAND...
import os, sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from ispellpipe import suggest  # noqa: E402

name, path, cmd = sys.argv[1], sys.argv[2], sys.argv[3:]
pairs = [l.rstrip("\n").split("\t") for l in open(path, encoding="utf-8") if "\t" in l]
results, secs = suggest(cmd, [typo for typo, _ in pairs], "utf-8")
if len(results) != len(pairs):
    sys.exit("%s: %d answers for %d words" % (name, len(results), len(pairs)))
hits, none = [0, 0, 0, 0], 0
for (typo, right), sugs in zip(pairs, results):
    none += not sugs
    low = [s.lower() for s in sugs[:10]]
    at = low.index(right.lower()) if right.lower() in low else -1
    for k, r in enumerate((1, 3, 5, 10)):
        hits[k] += 0 <= at < r
n = len(pairs)
print("| %-24s | %6d | %5.1f %% | %5.1f %% | %5.1f %% | %5.1f %% | %4.1f %% | %8.0f |" %
      (name, n, *(100.0 * h / n for h in hits), 100.0 * none / n, n / secs))
