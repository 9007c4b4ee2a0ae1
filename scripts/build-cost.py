#!/usr/bin/env python3
"""Prints the cost of a full build from a build folder's logs.

From .ninja_log: the sum of each job's duration (end - start, wall time per job), the usual
proxy for the CPU-seconds of a build, the build's wall time, and the slowest jobs. When the
build ran with scripts/cpu-time-launcher.sh, also the CPU time (user + system) measured per
job from .cpu_log, which a busy machine does not inflate.

Measure a folder that was built from clean: ninja keeps only the latest entry per output,
so after a partial rebuild the log shows the rebuilt part mixed with older entries.

    scripts/build-cost.py BUILD_DIR [--top N]
"""
import argparse
import os
import sys


def read_ninja_log(path):
    latest = {}
    with open(path, encoding="utf-8", errors="replace") as log:
        if not log.readline().startswith("# ninja log v"):
            sys.exit(f"{path}: not a ninja log")
        for line in log:
            fields = line.rstrip("\n").split("\t")
            if len(fields) < 5:
                continue
            start, end, _, output, command_hash = fields[:5]
            latest[output] = (int(start), int(end), command_hash)
    # One command with several outputs (a code generator, say) is one job: count it once.
    jobs = {}
    for output, key in latest.items():
        jobs.setdefault(key, output)
    return [(start, end, output) for (start, end, _), output in jobs.items()]


def read_cpu_log(path):
    # Later lines for the same output replace earlier ones, as in the ninja log.
    latest = {}
    with open(path, encoding="utf-8", errors="replace") as log:
        for line in log:
            fields = line.split(maxsplit=2)
            if len(fields) < 2:
                continue
            try:
                seconds = float(fields[0]) + float(fields[1])
            except ValueError:
                continue  # a line the time tool wrote for a failed command
            latest[fields[2].strip() if len(fields) > 2 else ""] = seconds
    return latest


def is_test(output):
    return "_tests.dir/" in output or output.endswith("_tests")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build_dir")
    parser.add_argument("--top", type=int, default=20, help="how many of the slowest jobs to list")
    args = parser.parse_args()

    jobs = read_ninja_log(os.path.join(args.build_dir, ".ninja_log"))
    if not jobs:
        sys.exit("no jobs in the ninja log")
    durations = [((end - start) / 1000, output) for start, end, output in jobs]
    total = sum(seconds for seconds, _ in durations)
    tests = sum(seconds for seconds, output in durations if is_test(output))
    wall = (max(end for _, end, _ in jobs) - min(start for start, _, _ in jobs)) / 1000
    print(f"jobs:                 {len(jobs)}")
    print(f"job-seconds (ninja):  {total:.1f}  (tests {tests:.1f})")
    print(f"wall seconds:         {wall:.1f}")

    cpu_path = os.path.join(args.build_dir, ".cpu_log")
    if os.path.exists(cpu_path):
        cpu = read_cpu_log(cpu_path)
        cpu_total = sum(cpu.values())
        cpu_tests = sum(seconds for output, seconds in cpu.items() if is_test(output))
        print(f"CPU seconds (time):   {cpu_total:.1f}  (tests {cpu_tests:.1f}, {len(cpu)} jobs)")

    print(f"slowest {args.top} jobs (seconds):")
    for seconds, output in sorted(durations, reverse=True)[: args.top]:
        print(f"  {seconds:7.1f}  {output}")


if __name__ == "__main__":
    main()
