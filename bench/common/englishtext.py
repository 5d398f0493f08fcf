# SPDX-License-Identifier: GPL-3.0-or-later
# The English text the benchmarks read: about 1 MB of the licence texts Debian ships,
# repeated (bench/common/englishtext.h gives our programs the same).
import os


def english_text():
    d = "/usr/share/common-licenses"
    all_text = ""
    for name in sorted(os.listdir(d)):
        p = os.path.join(d, name)
        if os.path.isfile(p):
            all_text += open(p, encoding="utf-8", errors="replace").read()
    text = ""
    while len(text) < 1_000_000:
        text += all_text
    return text[:1_000_000]
