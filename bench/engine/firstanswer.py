#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Whole process to the first suggestion: each command is started, sent one misspelled word in
# the ispell pipe protocol, and timed from the start until its "&" answer line is read (the
# program's own start-up, its dictionary open and the search). Median and range of N runs.
# Usage: firstanswer.py N WORD NAME=COMMAND... ; a command may run once before a name
# "NAME=!PREPARE=COMMAND" (the command PREPARE, untimed, e.g. to remove a cache file).
import shlex
import statistics
import subprocess
import sys
import time


def first_answer(argv, word):
    start = time.perf_counter()
    p = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
    p.stdin.write(word + "\n")
    p.stdin.flush()
    for line in p.stdout:
        if line.startswith(("&", "#", "*")):
            elapsed = time.perf_counter() - start
            break
    else:
        elapsed = float("nan")
    p.stdin.close()
    p.wait()
    return elapsed


def main():
    n = int(sys.argv[1])
    word = sys.argv[2]
    print(f"{'program':<32} {'median':>9} {'min':>9} {'max':>9}")
    for program in sys.argv[3:]:
        name, command = program.split("=", 1)
        prepare = None
        if command.startswith("!"):
            prepare, command = command[1:].split("=", 1)
        times = []
        for _ in range(n):
            if prepare:
                subprocess.run(prepare, shell=True, check=False)
            times.append(first_answer(shlex.split(command), word) * 1000)
        print(f"{name:<32} {statistics.median(times):7.1f}ms {min(times):7.1f}ms {max(times):7.1f}ms")


if __name__ == "__main__":
    main()
