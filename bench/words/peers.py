#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs aspell and hunspell through their ispell pipes (-a) on misspelling pairs and on
# 1 MB of English text, and prints their accuracy and speed in the table format of
# bench_words. Usage: peers.py WORKDIR aspell|hunspell|lookups [PAIRS.tsv...]
# WORKDIR holds wamerican.rws (aspell's dictionary made from Debian's wamerican list).
import os, subprocess, sys, time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from englishtext import english_text  # noqa: E402
from ispellpipe import suggest  # noqa: E402

work = sys.argv[1]
which = sys.argv[2]
corpora = sys.argv[3:]
rws = os.path.join(work, "wamerican.rws")
peers = {
    "aspell": ("aspell normal (wamerican)",
               ["aspell", "-a", "--master=" + rws, "--sug-mode=normal"]),
    "hunspell": ("hunspell en_US", ["hunspell", "-a", "-d", "en_US"]),
}


if which in peers:
    name, cmd = peers[which]
    for path in corpora:
        pairs = [l.rstrip("\n").split("\t") for l in open(path, encoding="utf-8") if "\t" in l]
        results, secs = suggest(cmd, [p[0] for p in pairs])
        if len(results) != len(pairs):
            print("%s: %d answers for %d words" % (name, len(results), len(pairs)), file=sys.stderr)
            continue
        hits = [0, 0, 0, 0]
        none = 0
        for (typo, right), sugs in zip(pairs, results):
            if not sugs:
                none += 1
            low = [s.lower() for s in sugs[:10]]
            at = low.index(right.lower()) if right.lower() in low else -1
            for k, r in enumerate((1, 3, 5, 10)):
                if 0 <= at < r:
                    hits[k] += 1
        n = len(pairs)
        print("| %-36s | %-24s | %6d | %5.1f %% | %5.1f %% | %5.1f %% | %5.1f %% | %4.1f %% | %8.0f |" %
              (name, os.path.basename(path), n, *(100.0 * h / n for h in hits), 100.0 * none / n,
               n / secs), flush=True)

if which != "lookups":
    sys.exit(0)
text = english_text()
nwords = len([w for w in text.replace("'", "a").split() if any(c.isalpha() for c in w)])
for name, cmd in (("aspell list (wamerican)", ["aspell", "list", "--master=" + rws]),
                  ("hunspell -l en_US", ["hunspell", "-l", "-d", "en_US"])):
    start = time.monotonic()
    subprocess.run(cmd, input=text.encode("utf-8"), capture_output=True)
    secs = time.monotonic() - start
    print("%s: about %d words of 1 MB text, %.2f million words/s (whole run, start-up included)" %
          (name, nwords, nwords / secs / 1e6))
