#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs spell checkers through their ispell pipes (-a) on the same misspelling pairs and
# through their list modes on the same 1 MB of English text, side by side, and prints one
# Markdown table each. A peer that is not installed is left out.
# Usage: pipes.py suggest NAME=COMMAND... -- PAIRS.tsv...
#        pipes.py list NAME=COMMAND...
# COMMAND is split on spaces. Speeds are given with and without the program's start-up
# (the time of a run on empty input).
import os, shutil, subprocess, sys, threading, time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from englishtext import english_text  # noqa: E402


def peak_kb(pid, done, peak):
    """Polls the process's own high-water mark (VmHWM) until done is set."""
    while not done.is_set():
        try:
            with open("/proc/%d/status" % pid) as f:
                for line in f:
                    if line.startswith("VmHWM:"):
                        peak[0] = max(peak[0], int(line.split()[1]))
        except OSError:
            return
        done.wait(0.005)


def run(cmd, data):
    """Runs cmd with data on standard input; returns (stdout bytes, seconds, peak RSS in MB)."""
    start = time.monotonic()
    p = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    out = []
    done, peak = threading.Event(), [0]
    watcher = threading.Thread(target=peak_kb, args=(p.pid, done, peak))
    watcher.start()
    reader = threading.Thread(target=lambda: out.append(p.stdout.read()))
    reader.start()
    try:
        p.stdin.write(data)
        p.stdin.close()
    except BrokenPipeError:
        pass
    reader.join()
    done.set()
    watcher.join()
    p.wait()
    secs = time.monotonic() - start
    return out[0], secs, peak[0] / 1024.0


def startup(cmd):
    return min(run(cmd, b"")[1] for _ in range(3))


def parse_pipe(out):
    """One list of suggestions per checked line ('*' and '#' give an empty list)."""
    results, current = [], None
    for line in out.decode("utf-8", "replace").split("\n")[1:]:  # the banner first
        if line == "":
            if current is not None:
                results.append(current)
            current = None
            continue
        current = current if current is not None else []
        if line.startswith("&"):
            current.extend(s.strip() for s in line.split(":", 1)[1].split(","))
    return results


def engines(entries):
    out = []
    for entry in entries:
        name, command = entry.split("=", 1)
        cmd = command.split()
        if shutil.which(cmd[0]) is None:
            print("(%s left out: %s is not installed)" % (name, cmd[0]), file=sys.stderr)
            continue
        out.append((name, cmd))
    return out


def suggest(entries, corpora):
    print("| engine | corpus | pairs | top-1 | top-5 | top-10 | none | sugg/s | sugg/s with start-up | peak RSS |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    for name, cmd in engines(entries):
        boot = startup(cmd)
        for path in corpora:
            pairs = [l.rstrip("\n").split("\t") for l in open(path, encoding="utf-8") if "\t" in l]
            data = "".join("^" + p[0] + "\n" for p in pairs).encode("utf-8")
            out, secs, rss = run(cmd, data)
            results = parse_pipe(out)
            if len(results) != len(pairs):
                print("| %s | %s | %d answers for %d words |" % (name, os.path.basename(path), len(results), len(pairs)))
                continue
            hits = [0, 0, 0]
            none = 0
            for (typo, right), sugs in zip(pairs, results):
                if not sugs:
                    none += 1
                low = [s.lower() for s in sugs[:10]]
                at = low.index(right.lower()) if right.lower() in low else -1
                for k, r in enumerate((1, 5, 10)):
                    if 0 <= at < r:
                        hits[k] += 1
            n = len(pairs)
            # A run hardly longer than the start-up says nothing about the rate after it.
            after = "%.0f" % (n / (secs - boot)) if secs - boot > 0.2 else "-"
            print("| %s | %s | %d | %.1f %% | %.1f %% | %.1f %% | %.1f %% | %s | %.0f | %.1f MB |" %
                  (name, os.path.basename(path), n, *(100.0 * h / n for h in hits), 100.0 * none / n,
                   after, n / secs, rss), flush=True)


def listing(entries):
    # The 1 MB ten times over, so that the rate after start-up is measured over seconds.
    one = english_text().encode("utf-8")
    text = one * 10
    words = 10 * len([w for w in one.split() if any(chr(c).isalpha() for c in w)])
    print("| engine | words (1 MB of text, 10 times) | flagged | words/s | words/s with start-up | peak RSS |")
    print("|---|---|---|---|---|---|")
    for name, cmd in engines(entries):
        boot = startup(cmd)
        out, secs, rss = run(cmd, text)
        flagged = len(out.split(b"\n")) - 1
        print("| %s | about %d | %d | %.2f million | %.2f million | %.1f MB |" %
              (name, words, flagged, words / max(secs - boot, 1e-6) / 1e6, words / secs / 1e6, rss), flush=True)


if __name__ == "__main__":
    mode = sys.argv[1]
    args = sys.argv[2:]
    if mode == "suggest":
        cut = args.index("--")
        suggest(args[:cut], args[cut + 1:])
    elif mode == "list":
        listing(args)
    else:
        sys.exit("usage: pipes.py suggest NAME=COMMAND... -- PAIRS.tsv... | pipes.py list NAME=COMMAND...")
