#!/usr/bin/env python3
"""Runs two commands side by side, round by round, and prints how they compare.

    bench/rounds.py [--rounds N] [--name NAME] [--sides A,B] [--figure REGEX] [--warm]
                    -- COMMAND A ... -- COMMAND B ...

The sides take turns and swap which goes first every round (A B, B A, ...), so that a change of
the machine's load falls on both alike. Each round gives one ratio A/B; the result is the median
of those ratios with their spread (lowest and highest), never best against best. CPU time (user +
system of the command and everything it waited for) is printed beside wall time, and the load
average before and after. With --figure, the measured value of a run is the first group of REGEX
in the command's standard output (a time the program measured itself) instead of its wall time.

The last line is "NAME time ratio (A/B): MEDIAN", which the scripts and people read; the line
before it gives the spread, the CPU ratio and the load.
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def run(cmd, figure):
    # GNU time reports the command's own peak: a child of this process would also count the
    # memory of the Python process it started as.
    with tempfile.NamedTemporaryFile("r") as report:
        timed = ["/usr/bin/time", "-f", "%M %U %S", "-o", report.name] + cmd
        out = subprocess.PIPE if figure is not None else subprocess.DEVNULL
        start = time.perf_counter()
        proc = subprocess.run(timed, stdout=out, stderr=subprocess.DEVNULL)
        wall = time.perf_counter() - start
        if proc.returncode != 0:
            sys.exit(f"failed ({proc.returncode}): {' '.join(cmd)}")
        peak_kib, user, system = report.read().split()[-3:]
    value = wall
    if figure is not None:
        text = proc.stdout.decode(errors="replace")
        match = re.search(figure, text)
        if not match:
            sys.exit(f"no figure /{figure}/ in the output of {' '.join(cmd)}:\n{text}")
        value = float(match.group(1))
    return value, wall, float(user) + float(system), int(peak_kib)


def main():
    args = sys.argv[1:]
    if args.count("--") < 2:
        sys.exit(__doc__)
    first = args.index("--")
    second = args.index("--", first + 1)
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=int(os.environ.get("ROUNDS", "3")))
    parser.add_argument("--name", default="")
    parser.add_argument("--sides", default="ours,theirs")
    parser.add_argument("--figure")
    parser.add_argument("--warm", action="store_true", help="one untimed run of each side first")
    opts = parser.parse_args(args[:first])
    cmds = [args[first + 1:second], args[second + 1:]]
    names = opts.sides.split(",")
    rounds = max(3, opts.rounds)

    if opts.warm:
        for cmd in cmds:
            run(cmd, opts.figure)
    load_before = load()
    runs = [[], []]
    ratios, cpu_ratios = [], []
    for r in range(rounds):
        order = (0, 1) if r % 2 == 0 else (1, 0)
        got = {side: run(cmds[side], opts.figure) for side in order}
        for side in (0, 1):
            runs[side].append(got[side])
        ratios.append(got[0][0] / got[1][0])
        if got[1][2] > 0:
            cpu_ratios.append(got[0][2] / got[1][2])
    load_after = load()

    label = f"{opts.name} " if opts.name else ""
    for side in (0, 1):
        values = [x[0] for x in runs[side]]
        walls = [x[1] for x in runs[side]]
        cpus = [x[2] for x in runs[side]]
        peak = max(x[3] for x in runs[side])
        what = "figure" if opts.figure else "wall"
        print(f"{label}{names[side]}: median {what} {statistics.median(values):.3f} s "
              f"(wall {statistics.median(walls):.3f} s, CPU {statistics.median(cpus):.3f} s, "
              f"peak {peak / 1024:.1f} MB)")
    cpu = f"{statistics.median(cpu_ratios):.2f}" if cpu_ratios else "n/a"
    print(f"{label}rounds {rounds}, ratio spread {min(ratios):.2f}-{max(ratios):.2f}, "
          f"CPU ratio {cpu}, load {load_before} -> {load_after}")
    print(f"{label}time ratio ({names[0]}/{names[1]}): {statistics.median(ratios):.2f}")


if __name__ == "__main__":
    main()
