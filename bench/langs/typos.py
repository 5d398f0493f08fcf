#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Seeded generator of typing errors for one language: takes the language's word list and a
# text sample that says which words are common, and writes COUNT pairs "typo<TAB>word"
# (UTF-8), one error per word, none of them a word of the list.
#
# Common words: the words of the sample (by default the translated messages of the gettext
# catalogues installed for the language, /usr/share/locale/LANG/LC_MESSAGES/*.mo) that the
# list holds in the same spelling, lower case, 3-14 letters, ranked by count; the pairs are
# drawn from the 6 000 most common, each word once.
#
# Errors, in these proportions (the kinds typists make, accents weighted up since they are
# the point of this bench):
#   neighbour key on the language's own layout  25 %    "Hsus" for "Haus" (QWERTZ s/a)
#   missing, wrong or extra accent              25 %    "uber", "éte", "übér"
#   letter left out                             15 %
#   two neighbouring letters swapped            12 %
#   letter doubled, or a double letter single   10 %
#   neighbour key typed as well                  8 %
#   German only: ß, ä, ö, ü spelled out          5 %    "Strasse", "Aepfel" (else accent)
# A word with no letter the chosen kind can work on gets another kind.
#
# Usage: typos.py LANG WORDLIST OUT.tsv [--count N] [--seed N] [--sample FILE...]
import argparse
import collections
import glob
import os
import random
import re
import struct
import sys

LAYOUTS = {  # unshifted letter rows of each language's usual keyboard
    "de": ["qwertzuiopü", "asdfghjklöä", "yxcvbnm"],
    "fr": ["é è çà", "azertyuiop", "qsdfghjklmù", "wxcvbn"],
    "es": ["qwertyuiop", "asdfghjklñ", "zxcvbnm"],
    "it": ["qwertyuiopè", "asdfghjklòàù", "zxcvbnm"],
    "nl": ["qwertyuiop", "asdfghjkl", "zxcvbnm"],
    "sv": ["qwertyuiopå", "asdfghjklöä", "zxcvbnm"],
    "da": ["qwertyuiopå", "asdfghjklæø", "zxcvbnm"],
    "no": ["qwertyuiopå", "asdfghjkløæ", "zxcvbnm"],
}
ACCENT_FAMILIES = ["eéèêë", "aàâäáå", "uüùûú", "oöôóòø", "iîïíì", "nñ", "cç", "yÿ"]
LETTERS = {  # the accented letters each language writes; accent errors stay within them
    "de": "äöü", "fr": "éèêëàâîïôûùüçÿ", "es": "áéíóúüñ", "it": "àèéìíòóùú",
    "nl": "éëïöüè", "sv": "åäöé", "da": "æøåé", "no": "æøåéóòô",
}
SPELLED_OUT = {"ß": "ss", "ä": "ae", "ö": "oe", "ü": "ue"}


def neighbours(layout):
    """Keys next to each key: the same row one to each side, and the rows above and below
    (staggered: the row below is shifted half a key to the right)."""
    near = collections.defaultdict(set)
    for r, row in enumerate(layout):
        for i, ch in enumerate(row):
            if ch == " ":
                continue
            for rr, cols in ((r, (i - 1, i + 1)), (r - 1, (i, i + 1)), (r + 1, (i - 1, i))):
                if 0 <= rr < len(layout):
                    for j in cols:
                        if 0 <= j < len(layout[rr]) and layout[rr][j] != " ":
                            near[ch].add(layout[rr][j])
    return {k: sorted(v) for k, v in near.items()}


def mo_messages(path):
    """The translated strings of a gettext .mo file."""
    data = open(path, "rb").read()
    if len(data) < 28:
        return []
    for order in ("<", ">"):
        magic, _rev, n, _orig, trans = struct.unpack(order + "5I", data[:20])
        if magic == 0x950412DE:
            break
    else:
        return []
    out = []
    for k in range(n):
        length, offset = struct.unpack(order + "2I", data[trans + 8 * k:trans + 8 * k + 8])
        out.append(data[offset:offset + length].decode("utf-8", "replace"))
    return out


def sample_texts(lang, files):
    if files:
        for f in files:
            yield open(f, encoding="utf-8", errors="replace").read()
        return
    locale = {"no": "nb"}.get(lang, lang)
    for path in sorted(glob.glob("/usr/share/locale/%s/LC_MESSAGES/*.mo" % locale)):
        yield from mo_messages(path)


def accent_families(lang):
    """Each base letter with the accented forms the language writes (families of one dropped)."""
    fams = ["".join(c for c in f if c == f[0] or c in LETTERS[lang]) for f in ACCENT_FAMILIES]
    return [f for f in fams if len(f) > 1]


def accent_error(word, rng, ACCENTS):
    accented = [i for i, c in enumerate(word) if any(c in f[1:] for f in ACCENTS)]
    plain = [i for i, c in enumerate(word) if any(c == f[0] for f in ACCENTS)]
    if accented and (not plain or rng.random() < 0.8):
        i = rng.choice(accented)
        family = next(f for f in ACCENTS if word[i] in f[1:])
        if rng.random() < 0.7:
            return word[:i] + family[0] + word[i + 1:]            # missing accent
        others = [c for c in family[1:] if c != word[i]]
        return word[:i] + rng.choice(others) + word[i + 1:] if others else None  # wrong one
    if plain:
        i = rng.choice(plain)
        family = next(f for f in ACCENTS if word[i] == f[0])
        return word[:i] + rng.choice(family[1:]) + word[i + 1:]   # extra accent
    return None


def make_error(word, kind, near, rng, accents):
    n = len(word)
    if kind == "neighbour":
        spots = [i for i, c in enumerate(word) if c in near]
        if not spots:
            return None
        i = rng.choice(spots)
        return word[:i] + rng.choice(near[word[i]]) + word[i + 1:]
    if kind == "accent":
        return accent_error(word, rng, accents)
    if kind == "omit":
        i = rng.randrange(n)
        return word[:i] + word[i + 1:]
    if kind == "swap":
        spots = [i for i in range(n - 1) if word[i] != word[i + 1]]
        if not spots:
            return None
        i = rng.choice(spots)
        return word[:i] + word[i + 1] + word[i] + word[i + 2:]
    if kind == "double":
        doubles = [i for i in range(n - 1) if word[i] == word[i + 1]]
        if doubles and rng.random() < 0.5:
            i = rng.choice(doubles)
            return word[:i] + word[i + 1:]
        i = rng.randrange(n)
        return word[:i] + word[i] + word[i:]
    if kind == "insert":
        spots = [i for i, c in enumerate(word) if c in near]
        if not spots:
            return None
        i = rng.choice(spots)
        extra = rng.choice(near[word[i]])
        return word[:i + 1] + extra + word[i + 1:] if rng.random() < 0.5 else \
            word[:i] + extra + word[i:]
    if kind == "spelled":
        spots = [i for i, c in enumerate(word) if c in SPELLED_OUT]
        if not spots:
            return None
        i = rng.choice(spots)
        return word[:i] + SPELLED_OUT[word[i]] + word[i + 1:]
    raise ValueError(kind)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("lang", choices=sorted(LAYOUTS))
    ap.add_argument("wordlist")
    ap.add_argument("out")
    ap.add_argument("--count", type=int, default=2000)
    ap.add_argument("--seed", type=int, default=20261218)
    ap.add_argument("--sample", nargs="*", default=[])
    ap.add_argument("--encoding", default="utf-8")
    a = ap.parse_args()

    words = set(l.strip() for l in open(a.wordlist, encoding=a.encoding) if l.strip())
    lower = {w.lower() for w in words}
    counts = collections.Counter()
    for text in sample_texts(a.lang, a.sample):
        for tok in re.findall(r"[^\W\d_]+", text):
            # German nouns are capitalised; elsewhere capitals are mostly names.
            if 3 <= len(tok) <= 14 and tok in words and (a.lang == "de" or tok == tok.lower()):
                counts[tok] += 1
    common = [w for w, _ in counts.most_common(6000)]
    if len(common) < a.count:
        sys.exit("typos.py: only %d common words for %s (need %d)" % (len(common), a.lang, a.count))

    rng = random.Random("%s-%d" % (a.lang, a.seed))
    near = neighbours(LAYOUTS[a.lang])
    accents = accent_families(a.lang)
    kinds = [("neighbour", 25), ("accent", 25), ("omit", 15), ("swap", 12), ("double", 10),
             ("insert", 8), ("spelled" if a.lang == "de" else "accent", 5)]
    names = [k for k, _ in kinds]
    weights = [w for _, w in kinds]
    rng.shuffle(common)
    pairs = []
    for word in common:
        if len(pairs) == a.count:
            break
        kind = rng.choices(names, weights)[0]
        for attempt in [kind] + rng.sample(names, len(names)):
            typo = make_error(word, attempt, near, rng, accents)
            if typo and typo != word and typo not in words and typo.lower() not in lower:
                pairs.append((typo, word, attempt))
                break
    with open(a.out, "w", encoding="utf-8") as out:
        for typo, word, _ in pairs:
            out.write("%s\t%s\n" % (typo, word))
    made = collections.Counter(k for _, _, k in pairs)
    print("%s: %d pairs from %d common words (%s)" % (
        a.lang, len(pairs), len(common), ", ".join("%s %d" % kv for kv in sorted(made.items()))))


if __name__ == "__main__":
    main()
