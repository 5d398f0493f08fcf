#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# The word list of a bundled dictionary: every word of a base list, and the words of a
# larger list that are no near miss of a base word. A rare word one edit away from a common
# one (accidently, beng, surprize, withing) mostly stands for a typing error of the common
# word, and accepting it hides that error; a rare word that is not (jurisdictions, runtime,
# extensible) only ends a false alarm. One edit: a letter left out, added, changed, or two
# neighbours swapped, ignoring case. An inflection of a base word (+s, +es, +d, +ed, +'s) is
# no near miss. Then the words of the extra lists, as they are (comment blocks left out).
# Usage: select-words.py OUT BASE [--larger LIST...] [--extra LIST...]
# Lists hold one word a line, in UTF-8 (or Latin-1, as SCOWL's files are); OUT is UTF-8.
import argparse
import os


def read(path):
    # The words of a list, without the lines of a comment block (/* ... */).
    words, comment = [], False
    with open(path, "rb") as f:
        data = f.read()
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError:
        text = data.decode("latin-1")
    for line in text.splitlines():
        w = line.strip()
        if w.startswith("/*"):
            comment = True
        if not comment and w:
            words.append(w)
        if w.endswith("*/"):
            comment = False
    return words


def deletions(word):
    return {word[:i] + word[i + 1:] for i in range(len(word))}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("base")
    parser.add_argument("--larger", nargs="*", default=[])
    parser.add_argument("--extra", nargs="*", default=[])
    args = parser.parse_args()
    target = args.out
    base = read(args.base)
    larger = [w for path in args.larger for w in read(path)]
    base_lower = {w.lower() for w in base}
    # Every base word and each of its one-letter deletions: a word meets this set, or one of
    # its own deletions does, exactly when it is one edit (or a swap) from a base word.
    near = set(base_lower)
    for w in base_lower:
        near |= deletions(w)
    out = list(base)
    for w in larger:
        low = w.lower()
        if low in base_lower:
            continue
        inflected = any(low.endswith(s) and low[: -len(s)] in base_lower for s in ("s", "es", "d", "ed", "'s"))
        if not inflected and (low in near or any(d in near for d in deletions(low))):
            continue
        out.append(w)
    for path in args.extra:
        out.extend(read(path))
    with open(target + ".tmp", "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")
    os.replace(target + ".tmp", target)


main()
