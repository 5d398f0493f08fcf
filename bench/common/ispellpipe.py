# SPDX-License-Identifier: GPL-3.0-or-later
# A peer speller through its ispell pipe (-a): each word sent as one ^-prefixed line, its
# suggestions read back; shared by the suggestion benchmarks.
import subprocess
import time


def suggest(cmd, words, encoding="latin-1"):
    """Returns a list of suggestion lists, one per word answered, and the seconds taken."""
    text = "".join("^" + w + "\n" for w in words)
    start = time.monotonic()
    out = subprocess.run(cmd, input=text.encode(encoding), capture_output=True).stdout
    secs = time.monotonic() - start
    results, current = [], None
    for line in out.decode(encoding, "replace").split("\n")[1:]:  # first line is the banner
        if line == "":
            if current is not None:
                results.append(current)
            current = None
            continue
        current = current or []
        if line.startswith("&"):
            current.extend(s.strip() for s in line.split(":", 1)[1].split(","))
    return results, secs
