#!/usr/bin/env python3
"""Prints the cost of a full build from a build folder's logs.

From .ninja_log: the sum of each job's duration (end - start, wall time per job), the usual
proxy for the CPU-seconds of a build, the build's wall time, and the slowest jobs. When the
build ran with scripts/cpu-time-launcher.sh, also the CPU time (user + system) measured per
job from .cpu_log, which a busy machine inflates far less than the wall time (shared caches
and cores still slow each job; compare figures taken under the same load).

Measure a folder that was built from clean: ninja keeps only the latest entry per output,
so after a partial rebuild the log shows the rebuilt part mixed with older entries. The
benchmark programs' share (a benchmark job builds one of them) is printed beside the tests'.

With --source, also the lines of C++ in the source tree's committed files and the cost per
thousand lines, product and tests apart (a test line is a line of a *_test.cpp file; a test
job is one that builds a test binary), so that the cost per line can be followed as the code
grows.

The slowest jobs are ranked by their CPU time when the CPU log is there: a job's wall time in the
ninja log also counts the time it waited for a core or for the machine's compile gate, so on a
busy or small machine that ranking names the jobs that started last rather than those that cost
the most. With --against, the CPU log of an earlier clean build (a copy of its .cpu_log) is set
beside this one, job by job and in total, to show what a change to the build saved.

    scripts/build-cost.py BUILD_DIR [--top N] [--source DIR] [--against OLD_CPU_LOG]
"""
import argparse
import os
import subprocess
import sys

CXX_SUFFIXES = (".cpp", ".h", ".hpp", ".cc", ".inl")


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


def is_benchmark(output):
    # The per-library benchmark programs and the one program that only checks that they build.
    return any(f"{name}.dir/" in output or output.endswith(name) for name in ("_bench", "_benchmarks_check"))


def count_lines(source_dir):
    """Lines of committed C++ (product, tests)."""
    files = subprocess.run(["git", "-C", source_dir, "ls-files", "-z"], check=True,
                           capture_output=True).stdout.decode().split("\0")
    product = tests = 0
    for name in files:
        if not name.endswith(CXX_SUFFIXES):
            continue
        with open(os.path.join(source_dir, name), "rb") as file:
            lines = file.read().count(b"\n")
        if name.endswith("_test.cpp"):
            tests += lines
        else:
            product += lines
    return product, tests


def per_thousand(seconds, lines):
    return seconds / (lines / 1000) if lines else 0.0


def percent(change, base):
    return f"{100 * change / base:+.1f}%" if base else "-"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build_dir")
    parser.add_argument("--top", type=int, default=20, help="how many of the slowest jobs to list")
    parser.add_argument("--source", help="the source tree, to give the cost per thousand lines")
    parser.add_argument("--against", help="the .cpu_log of an earlier clean build, to compare job by job")
    args = parser.parse_args()

    jobs = read_ninja_log(os.path.join(args.build_dir, ".ninja_log"))
    if not jobs:
        sys.exit("no jobs in the ninja log")
    durations = [((end - start) / 1000, output) for start, end, output in jobs]
    total = sum(seconds for seconds, _ in durations)
    tests = sum(seconds for seconds, output in durations if is_test(output))
    benchmarks = sum(seconds for seconds, output in durations if is_benchmark(output))
    wall = (max(end for _, end, _ in jobs) - min(start for start, _, _ in jobs)) / 1000
    print(f"jobs:                 {len(jobs)}")
    print(f"job-seconds (ninja):  {total:.1f}  (tests {tests:.1f}, benchmarks {benchmarks:.1f})")
    print(f"wall seconds:         {wall:.1f}")

    cost_total, cost_tests, measure = total, tests, "job-seconds"
    cpu = None
    cpu_path = os.path.join(args.build_dir, ".cpu_log")
    if os.path.exists(cpu_path):
        cpu = read_cpu_log(cpu_path)
        cpu_total = sum(cpu.values())
        cpu_tests = sum(seconds for output, seconds in cpu.items() if is_test(output))
        cpu_benchmarks = sum(seconds for output, seconds in cpu.items() if is_benchmark(output))
        print(f"CPU seconds (time):   {cpu_total:.1f}  (tests {cpu_tests:.1f}, benchmarks {cpu_benchmarks:.1f},"
              f" {len(cpu)} jobs)")
        cost_total, cost_tests, measure = cpu_total, cpu_tests, "CPU seconds"

    if args.source:
        product_lines, test_lines = count_lines(args.source)
        product_cost = cost_total - cost_tests
        print(f"lines of C++:         {product_lines + test_lines}  (product {product_lines}, tests {test_lines})")
        print(f"{measure} per 1000 lines: {per_thousand(cost_total, product_lines + test_lines):.2f}"
              f"  (product {per_thousand(product_cost, product_lines):.2f},"
              f" tests {per_thousand(cost_tests, test_lines):.2f})")

    if cpu is None:
        print(f"slowest {args.top} jobs (seconds):")
        for seconds, output in sorted(durations, reverse=True)[: args.top]:
            print(f"  {seconds:7.1f}  {output}")
        return

    job_seconds = {output: seconds for seconds, output in durations}
    if args.against:
        old = read_cpu_log(args.against)
        old_total = sum(old.values())
        old_tests = sum(seconds for output, seconds in old.items() if is_test(output))
        print(f"CPU seconds before:   {old_total:.1f}  (tests {old_tests:.1f}); now {cpu_total:.1f}"
              f" ({cpu_total - old_total:+.1f}, {percent(cpu_total - old_total, old_total)})")
        print(f"slowest {args.top} jobs, before or now (CPU seconds before, now, change):")
        ranked = sorted(set(old) | set(cpu), key=lambda output: -max(old.get(output, 0.0), cpu.get(output, 0.0)))
        for output in ranked[: args.top]:
            before, now = old.get(output, 0.0), cpu.get(output, 0.0)
            print(f"  {before:7.1f}  {now:7.1f}  {now - before:+7.1f}  {output}")
        return

    print(f"slowest {args.top} jobs (CPU seconds; the ninja log's job seconds, waits included, beside):")
    for output, seconds in sorted(cpu.items(), key=lambda item: -item[1])[: args.top]:
        waited = job_seconds.get(output)
        waited = f"{waited:7.1f}" if waited is not None else "      -"
        print(f"  {seconds:7.1f}  {waited}  {output}")


if __name__ == "__main__":
    main()
